// Byte-level helpers of the core: big-endian reads and writes, copies, IFF identifiers.
//
// The core has no libc. Longer blocks go to sys::copyBlock and sys::fillBlock: in the 68k build
// they are host services, one trap instead of a slow 68k store per byte.
#ifndef VELLUM_CORE_BYTES_H
#define VELLUM_CORE_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include "sys.h"

namespace vellum::core {

inline uint16_t readBe16(const uint8_t *p) { return uint16_t(uint32_t(p[0]) << 8 | p[1]); }

inline uint32_t readBe32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void writeBe16(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void writeBe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Blocks from this length on are one call; shorter ones cost less as a plain loop.
inline constexpr uint32_t kBlockCallFrom = 4;

// Copies as a forward byte loop does. Where `to` starts inside the source, past its start, that
// loop repeats the source's first bytes, which a block copy would not: that case stays a loop.
inline void copyBytes(uint8_t *to, const uint8_t *from, uint32_t n) {
    const uintptr_t t = reinterpret_cast<uintptr_t>(to), f = reinterpret_cast<uintptr_t>(from);
    if (n >= kBlockCallFrom && (t <= f || t - f >= n)) {
        sys::copyBlock(to, from, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
}

inline void fillBytes(uint8_t *to, uint8_t value, uint32_t n) {
    if (n >= kBlockCallFrom) {
        sys::fillBlock(to, value, n);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) to[i] = value;
}

inline uint32_t minU32(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Bytes from p up to end; the callers keep p <= end.
inline uint32_t bytesLeft(const uint8_t *p, const uint8_t *end) { return uint32_t(end - p); }

// A plane or record address as shared records hold it: a 32-bit word.
inline uint8_t *addressToPointer(uint32_t address) {
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(address));
}

constexpr uint32_t makeId(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}

inline constexpr uint32_t kIdForm = makeId('F', 'O', 'R', 'M');
inline constexpr uint32_t kIdList = makeId('L', 'I', 'S', 'T');
inline constexpr uint32_t kIdCat = makeId('C', 'A', 'T', ' ');
inline constexpr uint32_t kIdProp = makeId('P', 'R', 'O', 'P');
inline constexpr uint32_t kIdIlbm = makeId('I', 'L', 'B', 'M');
inline constexpr uint32_t kIdPbm = makeId('P', 'B', 'M', ' ');
inline constexpr uint32_t kIdAcbm = makeId('A', 'C', 'B', 'M');
inline constexpr uint32_t kIdBmhd = makeId('B', 'M', 'H', 'D');
inline constexpr uint32_t kIdCmap = makeId('C', 'M', 'A', 'P');
inline constexpr uint32_t kIdCamg = makeId('C', 'A', 'M', 'G');
inline constexpr uint32_t kIdBody = makeId('B', 'O', 'D', 'Y');
inline constexpr uint32_t kIdAbit = makeId('A', 'B', 'I', 'T');
inline constexpr uint32_t kIdAnhd = makeId('A', 'N', 'H', 'D');
inline constexpr uint32_t kIdDlta = makeId('D', 'L', 'T', 'A');

// Chunks that hold other chunks behind a four-byte type.
inline bool isGroupId(uint32_t id) { return id == kIdForm || id == kIdList || id == kIdCat || id == kIdProp; }

} // namespace vellum::core

#endif
