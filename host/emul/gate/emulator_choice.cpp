/*
 * Turns the configured CPU choice into a started backend; the one-argument form wraps the other
 * and prints the reason when it gets null.
 */
#include "host/emul/gate/emulator_choice.h"

#include "host/emul/interpreter/interpreter.h"
#include "host/emul/unicorn/unicorn.h"

#include <stdio.h>

namespace host {

std::unique_ptr<Emulator68k> makeEmulator(Options::Cpu cpu, std::string &error) {
    // Any value but Unicorn yields the interpreter, which leaves `error` untouched.
    return cpu == Options::Cpu::Unicorn ? makeUnicornEmulator(error) : makeInterpreter();
}

std::unique_ptr<Emulator68k> makeEmulator(Options::Cpu cpu) {
    std::string error;
    std::unique_ptr<Emulator68k> emulator = makeEmulator(cpu, error);
    if (!emulator) fprintf(stderr, "68k emulator: %s\n", error.c_str());
    return emulator;
}

} // namespace host
