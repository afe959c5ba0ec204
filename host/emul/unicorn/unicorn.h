// The real 68k backend: Unicorn's m68k CPU over the arena.
#ifndef HOST_EMUL_UNICORN_H
#define HOST_EMUL_UNICORN_H

#include "host/exec/emulator.h"

#include <memory>
#include <stdint.h>
#include <string>

namespace host {

// A 68020-class CPU with the arena mapped at its own address. Opens libunicorn the first time.
// Null, with the reason, when libunicorn is missing or its CPU cannot run ordinary 68k code.
std::unique_ptr<Emulator68k> makeUnicornEmulator(std::string &error);

// Tests: the 68k stores a Unicorn backend makes from the call on, counted by Unicorn's write hook
// (which makes every store slower still: programs never install it).
struct StoreCount {
    uint64_t stack = 0; // into the 68k stack
    uint64_t other = 0; // anywhere else
};
// Counts into `count` (which must outlive the counting), or stops counting for null. False when
// `emulator` is not a Unicorn backend.
bool countStores(Emulator68k &emulator, StoreCount *count);

} // namespace host

#endif
