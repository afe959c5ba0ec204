#include "host/emul/gate/emulator_choice.h"

#include "host/emul/interpreter/interpreter.h"
#include "host/emul/unicorn/unicorn.h"

namespace host {

std::unique_ptr<Emulator68k> makeEmulator(Options::Cpu cpu) {
    return cpu == Options::Cpu::Unicorn ? makeUnicornEmulator() : makeInterpreter();
}

} // namespace host
