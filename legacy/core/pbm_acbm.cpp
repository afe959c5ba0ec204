// PBM and ACBM pictures into the planar bitmap (their layouts are in ilbm.h).
//
// A PBM row goes to the planes 32 pixels at a time: their bytes are read into registers,
// transposed there as 8 x 8 bit matrices, and each plane's 32 bits are stored at once. In the
// 68k build every store is slow: a row costs one store for every four bytes of each plane and
// no other. A packed row is unpacked into a scratch row first, its runs by block stores.
#include "bitmap.h"
#include "byterun1.h"
#include "bytes.h"
#include "errors.h"
#include "ilbm.h"
#include "state.h"
#include "sys.h"

namespace vellum::core {
namespace {

// Eight pixels' bytes as two big-endian words: the first pixel in the top byte of `high`.
struct Octet {
    uint32_t high, low;
};

// The next `n` (at most 8) pixels of a row; the rest of the eight are 0.
[[gnu::always_inline]] inline Octet take(const uint8_t *&p, uint32_t n) {
    Octet o{0, 0};
    if (n == 8) {
        o = {readBe32(p), readBe32(p + 4)};
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            if (i < 4) o.high |= uint32_t(p[i]) << (24 - 8 * i);
            else o.low |= uint32_t(p[i]) << (56 - 8 * i);
        }
    }
    p += n;
    return o;
}

// The planes' bytes of an octet, by transposing the bit matrix whose rows are its pixels (three
// rounds of swapping blocks of 1, 2 and 4 bits). Afterwards byte k of `low`, counted from the
// least significant, holds bit k of every pixel and byte k of `high` bit k + 4, the first
// pixel in the top bit: plane k's byte.
[[gnu::always_inline]] inline Octet planeBytes(Octet o) {
    uint32_t x = o.high, y = o.low, t;
    t = (x ^ (x >> 7)) & 0x00AA00AAu;
    x ^= t ^ (t << 7);
    t = (y ^ (y >> 7)) & 0x00AA00AAu;
    y ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCCu;
    x ^= t ^ (t << 14);
    t = (y ^ (y >> 14)) & 0x0000CCCCu;
    y ^= t ^ (t << 14);
    return {(x & 0xF0F0F0F0u) | ((y >> 4) & 0x0F0F0F0Fu), ((x << 4) & 0xF0F0F0F0u) | (y & 0x0F0F0F0Fu)};
}

// The planes' 16-bit words of sixteen pixels, two planes in each: plane 0's in the low half
// of `p02`, plane 2's in its high half, and so on.
struct PlaneWords {
    uint32_t p02, p13, p46, p57;
};

// The next `n` (at most 16) pixels of a row; the rest of the sixteen are 0.
[[gnu::always_inline]] inline PlaneWords planeWords(const uint8_t *&p, uint32_t n) {
    const Octet a = planeBytes(take(p, n < 8 ? n : 8));
    const Octet b = planeBytes(take(p, n > 8 ? n - 8 : 0));
    return {((a.low & 0x00FF00FFu) << 8) | (b.low & 0x00FF00FFu), (a.low & 0xFF00FF00u) | ((b.low >> 8) & 0x00FF00FFu),
            ((a.high & 0x00FF00FFu) << 8) | (b.high & 0x00FF00FFu),
            (a.high & 0xFF00FF00u) | ((b.high >> 8) & 0x00FF00FFu)};
}

// The low `Size` bytes of `v`, big-endian, at plane + at in one store (the 68k is big-endian
// and stores words and longs at any address); nothing for an absent plane.
template <uint32_t Size>
[[gnu::always_inline]] inline void store(uint8_t *plane, uint32_t at, uint32_t v) {
    if (!plane) return;
    uint8_t *to = plane + at;
    if constexpr (Size == 1) {
        *to = uint8_t(v);
    } else {
#if defined(__m68k__)
        if constexpr (Size == 2) {
            const uint16_t word = uint16_t(v);
            __builtin_memcpy(to, &word, 2);
        } else {
            __builtin_memcpy(to, &v, 4);
        }
#else
        if constexpr (Size == 2) writeBe16(to, v);
        else writeBe32(to, v);
#endif
    }
}

// One PBM row of `count` pixels into the bytes [0, keep) of the bitmap's rows at `offset`
// (keep * 8 >= count); the pixels past the count are 0. Thirty-two at a time while the row
// has them, then sixteen.
void spreadRow(const uint8_t *pixels, uint32_t count, uint32_t keep, uint8_t *const *plane, uint32_t offset) {
    uint32_t column = 0;
    for (const uint32_t whole = count / 32 * 4; column < whole; column += 4) {
        const PlaneWords l = planeWords(pixels, 16), r = planeWords(pixels, 16);
        const uint32_t at = offset + column;
        store<4>(plane[0], at, l.p02 << 16 | (r.p02 & 0xFFFFu));
        store<4>(plane[1], at, l.p13 << 16 | (r.p13 & 0xFFFFu));
        store<4>(plane[2], at, (l.p02 & 0xFFFF0000u) | r.p02 >> 16);
        store<4>(plane[3], at, (l.p13 & 0xFFFF0000u) | r.p13 >> 16);
        store<4>(plane[4], at, l.p46 << 16 | (r.p46 & 0xFFFFu));
        store<4>(plane[5], at, l.p57 << 16 | (r.p57 & 0xFFFFu));
        store<4>(plane[6], at, (l.p46 & 0xFFFF0000u) | r.p46 >> 16);
        store<4>(plane[7], at, (l.p57 & 0xFFFF0000u) | r.p57 >> 16);
    }
    for (; column < keep; column += 2) {
        const uint32_t from = column * 8;
        const PlaneWords w = planeWords(pixels, count > from ? minU32(count - from, 16) : 0);
        const uint32_t at = offset + column;
        if (column + 2 <= keep) {
            store<2>(plane[0], at, w.p02);
            store<2>(plane[1], at, w.p13);
            store<2>(plane[2], at, w.p02 >> 16);
            store<2>(plane[3], at, w.p13 >> 16);
            store<2>(plane[4], at, w.p46);
            store<2>(plane[5], at, w.p57);
            store<2>(plane[6], at, w.p46 >> 16);
            store<2>(plane[7], at, w.p57 >> 16);
        } else {
            store<1>(plane[0], at, w.p02 >> 8);
            store<1>(plane[1], at, w.p13 >> 8);
            store<1>(plane[2], at, w.p02 >> 24);
            store<1>(plane[3], at, w.p13 >> 24);
            store<1>(plane[4], at, w.p46 >> 8);
            store<1>(plane[5], at, w.p57 >> 8);
            store<1>(plane[6], at, w.p46 >> 24);
            store<1>(plane[7], at, w.p57 >> 24);
        }
    }
}

} // namespace

bool decodeChunkyBody(const PictureHeader &header, const Chunk &body, const Planes &bitmap) {
    const uint32_t fileRow = header.width + (header.width & 1);
    const uint32_t rows = minU32(header.height, bitmap.rows);
    const uint32_t keep = minU32(header.rowBytes, bitmap.bytesPerRow);
    // The pixels of a row that land in the bitmap.
    const uint32_t shown = minU32(header.width, keep * 8);
    uint8_t *unpacked = nullptr;
    if (header.compression == 1) {
        unpacked = static_cast<uint8_t *>(sys::alloc(shown));
        if (!unpacked) return refuse(kIffNoMemory);
    }
    const uint8_t *p = body.data;
    const uint8_t *end = body.data + body.length;
    bool ok = true;
    for (uint32_t y = 0; ok && y < rows; ++y) {
        const uint8_t *pixels = p;
        if (!unpacked) {
            ok = bytesLeft(p, end) >= fileRow;
            if (ok) p += fileRow;
        } else {
            ok = unpackByteRun1(p, end, unpacked, fileRow, shown);
            pixels = unpacked;
        }
        if (ok) spreadRow(pixels, shown, keep, bitmap.plane, y * bitmap.bytesPerRow);
    }
    sys::free(unpacked);
    if (!ok) return refuse(kIffBadByteRun1);
    return true;
}

bool decodeContiguousPlanes(const PictureHeader &header, const Chunk &abit, const Planes &bitmap) {
    const uint32_t planeBytes = header.rowBytes * header.height; // at most 8192 * 65535
    if (abit.length / header.planes < planeBytes) return refuse(kIffBadByteRun1);
    const uint32_t rows = minU32(header.height, bitmap.rows);
    const uint32_t keep = minU32(header.rowBytes, bitmap.bytesPerRow);
    // Rows that follow one another in the file and in the bitmap alike: a plane is one block.
    const bool oneBlock = keep == header.rowBytes && keep == bitmap.bytesPerRow;
    for (uint32_t plane = 0; plane < bitmap.depth; ++plane) {
        uint8_t *to = bitmap.plane[plane];
        if (!to) continue;
        // Planes the picture does not have are cleared, so every pixel is the picture's index.
        const uint8_t *from = plane < header.planes ? abit.data + plane * planeBytes : nullptr;
        if (oneBlock) {
            if (from) copyBytes(to, from, rows * keep);
            else fillBytes(to, 0, rows * keep);
            continue;
        }
        for (uint32_t y = 0; y < rows; ++y) {
            uint8_t *row = to + y * bitmap.bytesPerRow;
            if (from) copyBytes(row, from + y * header.rowBytes, keep);
            else fillBytes(row, 0, keep);
        }
    }
    return true;
}

} // namespace vellum::core
