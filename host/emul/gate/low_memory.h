// The backend's own bits of 68k code, in the arena's reserved low 64 KiB (nothing else uses it).
//
//   0x10000100   2 bytes   the sentinel: `trap #15`, the return address of every call
//   0x10000200  64 bytes   the CPU probe (start-up self-test)
#ifndef HOST_EMUL_LOW_MEMORY_H
#define HOST_EMUL_LOW_MEMORY_H

#include "host/exec/arena.h"

#include <stdint.h>

namespace host::emul {

inline constexpr uint32_t kSentinel = arena::kBase + 0x100;
inline constexpr uint32_t kProbeCode = arena::kBase + 0x200;
inline constexpr uint32_t kProbeCodeSize = 64;

// The top of the 68k stack: A7 of a fresh register set.
inline constexpr uint32_t kStackTop = arena::kEmulatorStack + arena::kEmulatorStackSize;

// Big-endian words in host memory (arena addresses).
inline uint16_t peek16(uint32_t address) {
    const uint8_t *p = static_cast<const uint8_t *>(arena::pointer(address));
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t peek32(uint32_t address) { return uint32_t(peek16(address)) << 16 | peek16(address + 2); }
inline void poke16(uint32_t address, uint16_t value) {
    uint8_t *p = static_cast<uint8_t *>(arena::pointer(address));
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}
inline void poke32(uint32_t address, uint32_t value) {
    poke16(address, uint16_t(value >> 16));
    poke16(address + 2, uint16_t(value));
}

} // namespace host::emul

#endif
