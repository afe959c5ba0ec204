// The 68k backend of our own: an interpreter of the 68020's user-mode integer instructions.
#ifndef HOST_EMUL_INTERPRETER_H
#define HOST_EMUL_INTERPRETER_H

#include "host/exec/emulator.h"

#include <memory>
#include <stdint.h>

namespace host {

// A 68020 in user mode over the arena, with the same services, sentinel and fault reports as
// the Unicorn backend.
std::unique_ptr<Emulator68k> makeInterpreter();

// Benchmarks: from now on every 68k instruction that an interpreter runs adds 1 to *counter
// (null: no counting, the normal path). Interpreters made while it counts fuse no
// compare-and-branch pairs, so that each operation is one instruction: make one afresh.
void countInstructions(uint64_t *counter);

} // namespace host

#endif
