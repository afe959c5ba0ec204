// ByteRun1: a control byte n, then n + 1 literal bytes (n 0 to 127), or one byte repeated
// 1 - n times (n -1 to -127); n = -128 is a no-op. In an ILBM BODY every row of every plane is
// packed on its own, so no run may cross into the next row.
#ifndef VELLUM_CORE_BYTERUN1_H
#define VELLUM_CORE_BYTERUN1_H

#include <stdint.h>

#include "bytes.h"

namespace vellum::core {

// The no-op bytes from p on (p holds one) skipped: where the next other byte is, or null when a
// no-op lies more than three times `length` into the row's packed data at `start`. Out of line:
// it never runs for well-formed data, and inline its bound would take a register from the loop
// below (the 68k build would keep it on its stack: a store per row); one call for a whole run.
[[gnu::cold, gnu::noinline]] const uint8_t *skipNoOps(const uint8_t *start, const uint8_t *p, const uint8_t *end,
                                                      uint32_t length);

// One row, `Keep`: whether any of it goes to `to` (see unpackByteRun1).
template <bool Keep>
[[gnu::always_inline]] inline bool unpackRow(const uint8_t *&source, const uint8_t *end, uint8_t *to, uint32_t length,
                                             uint32_t keep) {
    const uint8_t *p = source;
    uint32_t at = 0;
    while (at < length) {
        if (p >= end) return false;
        if (*p == 0x80) {
            if (!(p = skipNoOps(source, p, end, length))) return false;
            continue;
        }
        const int32_t control = int8_t(*p++);
        if (control >= 0) {
            const uint32_t count = uint32_t(control) + 1;
            if (count > length - at || count > bytesLeft(p, end)) return false;
            if (Keep && at < keep) copyBytes(to + at, p, minU32(count, keep - at));
            p += count;
            at += count;
        } else {
            const uint32_t count = uint32_t(1 - control);
            if (count > length - at || p >= end) return false;
            const uint8_t value = *p++;
            if (Keep && at < keep) fillBytes(to + at, value, minU32(count, keep - at));
            at += count;
        }
    }
    source = p;
    return true;
}

// Unpacks exactly `length` bytes from [source, end), advancing source; the first `keep` of them
// go to `to` (which may be null when keep is 0), the rest are dropped. False when a run passes
// `length` or the data ends first, or when no-op bytes take the row's packed data past three
// times `length`: runs never need more than twice, so that leaves at least `length` no-ops, and
// a row costs at most three times its length however long the data is (ffmpeg reads on through
// any number of no-ops).
// Inline: in the 68k build a call per row costs more 68k stores (arguments, saved registers)
// than the row's own. A row that is only read through has a loop of its own, with fewer values
// to keep in registers.
[[gnu::always_inline]] inline bool unpackCheckedByteRun1(const uint8_t *&source, const uint8_t *end, uint8_t *to,
                                                         uint32_t length, uint32_t keep) {
    return keep ? unpackRow<true>(source, end, to, length, keep) : unpackRow<false>(source, end, nullptr, length, 0);
}

// Rows the back-end's own loop (sys::unpackRow) may take: of 1 to 65535 bytes, with twice that
// left of the data.
inline bool ownLoopTakes(uint32_t length) { return length - 1 < 0xFFFFu; }
inline bool roomFor(const uint8_t *source, const uint8_t *end, uint32_t length) {
    return bytesLeft(source, end) / 2 >= length;
}
// Whether the n bytes at `to` lie apart from [from, end).
inline bool apart(const uint8_t *to, uint32_t n, const uint8_t *from, const uint8_t *end) {
    const uintptr_t t = reinterpret_cast<uintptr_t>(to);
    return t + n <= reinterpret_cast<uintptr_t>(from) || t >= reinterpret_cast<uintptr_t>(end);
}

// The usual row, wholly kept, first goes to the back-end's own loop where it has one.
[[gnu::always_inline]] inline bool unpackByteRun1(const uint8_t *&source, const uint8_t *end, uint8_t *to,
                                                  uint32_t length, uint32_t keep) {
    if (keep == length && ownLoopTakes(length) && roomFor(source, end, length) &&
        apart(to, length, source, source + 2 * length) && sys::unpackRow(source, to, length))
        return true;
    return unpackCheckedByteRun1(source, end, to, length, keep);
}

// Packs `length` bytes into `to`, of room `capacity`. Returns the bytes written, or 0 when they
// do not fit. At most length + (length + 127) / 128 bytes are needed.
uint32_t packByteRun1(const uint8_t *from, uint32_t length, uint8_t *to, uint32_t capacity);

inline uint32_t packedBound(uint32_t length) { return length + (length + 127) / 128; }

} // namespace vellum::core

#endif
