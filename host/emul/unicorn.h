// The real 68k backend: Unicorn's m68k CPU over the arena.
#ifndef HOST_EMUL_UNICORN_H
#define HOST_EMUL_UNICORN_H

#include "host/exec/emulator.h"

#include <memory>

namespace host {

// A 68020-class CPU with the arena mapped at its own address. Ends the process with a report on
// standard error if the emulator cannot run ordinary 68k code.
std::unique_ptr<Emulator68k> makeUnicornEmulator();

} // namespace host

#endif
