/*
 * Makes the Unicorn backend when that is chosen, and the interpreter for any other value.
 */
#include "host/emul/emulator_choice.h"

#include "host/emul/interpreter.h"
#include "host/emul/unicorn.h"

namespace host {

std::unique_ptr<Emulator68k> makeEmulator(Options::Cpu cpu) {
    return cpu == Options::Cpu::Unicorn ? makeUnicornEmulator() : makeInterpreter();
}

} // namespace host
