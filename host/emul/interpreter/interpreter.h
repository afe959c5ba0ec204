// The 68k backend of our own: an interpreter of the 68020's user-mode integer instructions.
#ifndef HOST_EMUL_INTERPRETER_H
#define HOST_EMUL_INTERPRETER_H

#include "host/exec/emulator.h"

#include <memory>

namespace host {

// A 68020 in user mode over the arena, with the same services, sentinel and fault reports as
// the Unicorn backend.
std::unique_ptr<Emulator68k> makeInterpreter();

} // namespace host

#endif
