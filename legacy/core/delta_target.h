// Where the positional deltas (operations 2, 3, 4, J, d, e and l) put their bytes, and what they
// read them from.
//
// Those deltas name a place in the picture by plane, row and byte column, each checked against
// the picture by the decoder (an error when outside); the stores here clip that place to the
// bitmap the caller gave, which may have fewer rows, shorter rows or planes left out. So a frame
// writes nothing outside the bitmap, whatever it says.
#ifndef VELLUM_CORE_DELTA_TARGET_H
#define VELLUM_CORE_DELTA_TARGET_H

#include "bitmap.h"
#include "bytes.h"
#include "errors.h"
#include "sys.h"

namespace vellum::core {

// The delta being applied: its data, and the picture and bitmap it applies to.
struct DeltaFrame {
    const uint8_t *data; // the DLTA's contents
    const uint8_t *end;
    uint32_t bits;     // the ANHD's
    uint32_t width;    // of the picture, in pixels
    uint32_t rowBytes; // of one plane's row in the picture: ((width + 15) / 16) * 2
    uint32_t rows;
    uint32_t depth; // the picture's planes
    const Planes &bitmap;

    uint32_t length() const { return bytesLeft(data, end); }
    // Bytes of a plane's row without the padding to a word: (width + 7) / 8.
    uint32_t packedRowBytes() const { return (width + 7) / 8; }
};

// A cursor over one list of the DLTA: reads that fail at the chunk's end.
struct Reader {
    const uint8_t *p;
    const uint8_t *end;

    uint32_t left() const { return bytesLeft(p, end); }
    bool u16(uint32_t &v) {
        if (left() < 2) return false;
        v = readBe16(p);
        p += 2;
        return true;
    }
    bool u32(uint32_t &v) {
        if (left() < 4) return false;
        v = readBe32(p);
        p += 4;
        return true;
    }
    bool sized(uint32_t size, uint32_t &v) { return size == 4 ? u32(v) : u16(v); }
    // `n` bytes at the cursor, stepped over; null when the chunk ends first.
    const uint8_t *bytes(uint32_t n) {
        if (left() < n) return nullptr;
        const uint8_t *at = p;
        p += n;
        return at;
    }
};

// The stream that pointer `index` of the DLTA's table leads to, the pointer counted in units of
// `unit` bytes. `s` is null for a pointer of 0. False (bad delta) when it points past the chunk.
inline bool listAt(const DeltaFrame &f, uint32_t index, uint32_t unit, Reader &s) {
    const uint32_t pointer = readBe32(f.data + 4 * index);
    s = Reader{nullptr, f.end};
    if (pointer == 0) return true;
    if (pointer >= f.length() / unit + (f.length() % unit != 0)) return false;
    s.p = f.data + pointer * unit;
    return true;
}

// `apply(plane, list)` for each plane of the picture whose pointer `plane` leads to a list, and
// that the bitmap has: operations 2, 3, d and e.
template <typename Apply>
int32_t eachPlaneList(const DeltaFrame &f, Apply apply) {
    for (uint32_t plane = 0; plane < f.depth; ++plane) {
        Reader s;
        if (!listAt(f, plane, 1, s)) return kIffBadDelta;
        if (!s.p || !f.bitmap.plane[plane]) continue;
        if (int32_t error = apply(plane, s)) return error;
    }
    return kIffOk;
}

// `apply(plane, data, entries)` for each plane of the picture whose data pointer (0-7) leads
// to a list, its entries at pointer 8 + plane (`oneList`: 8 for all): operations 4 and l, whose
// pointers count 16-bit words. A plane with data needs entries.
template <typename Apply>
int32_t eachPlaneDataAndEntries(const DeltaFrame &f, bool oneList, Apply apply) {
    for (uint32_t plane = 0; plane < f.depth; ++plane) {
        Reader data, entries;
        if (!listAt(f, plane, 2, data)) return kIffBadDelta;
        if (!data.p) continue;
        if (!listAt(f, 8 + (oneList ? 0 : plane), 2, entries) || !entries.p) return kIffBadDelta;
        if (!f.bitmap.plane[plane]) continue;
        if (int32_t error = apply(plane, data, entries)) return error;
    }
    return kIffOk;
}

// `n` bytes from `src` into plane `plane`, row `row`, from byte `column` on: the caller has
// checked that they lie in the picture (row < rows, column + n <= rowBytes). Bytes outside the
// bitmap are dropped.
inline void putBytes(const DeltaFrame &f, uint32_t plane, uint32_t row, uint32_t column, const uint8_t *src, uint32_t n,
                     bool xorInto) {
    const Planes &b = f.bitmap;
    if (!b.plane[plane] || row >= b.rows || column >= b.bytesPerRow) return;
    n = minU32(n, b.bytesPerRow - column);
    uint8_t *to = b.plane[plane] + row * b.bytesPerRow + column;
    if (!xorInto && n == 2) {
        __builtin_memcpy(to, src, 2);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) to[i] = xorInto ? uint8_t(to[i] ^ src[i]) : src[i];
}

// Runs of this many rows or more go to the sys column stores.
inline constexpr uint32_t kDeltaColumnCallFrom = 3;

// `count` items of `width` bytes down one column, from row `row` on: item i from
// items + i * step (step 0: the one item every row). Checked by the caller as for putBytes, for
// every row of the run.
inline void putColumn(const DeltaFrame &f, uint32_t plane, uint32_t row, uint32_t column, const uint8_t *items,
                      uint32_t step, uint32_t count, uint32_t width, bool xorInto) {
    const Planes &b = f.bitmap;
    if (!b.plane[plane] || row >= b.rows || column >= b.bytesPerRow) return;
    count = minU32(count, b.rows - row);
    if (count >= kDeltaColumnCallFrom && column + width <= b.bytesPerRow && (step == 0 || step == width)) {
        uint8_t *to = b.plane[plane] + row * b.bytesPerRow + column;
        if (step) sys::copyColumn(to, b.bytesPerRow, items, count, width, xorInto);
        else sys::fillColumn(to, b.bytesPerRow, items, count, width, xorInto);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) putBytes(f, plane, row + i, column, items + i * step, width, xorInto);
}

// Plane `plane` of the bitmap when its rows are the picture's (the same bytes a row, as many rows
// or more): then the plane's first rowBytes * rows bytes are the picture's plane taken as one
// run, with no row to find for a place in it. Else null.
inline uint8_t *planeBlock(const DeltaFrame &f, uint32_t plane) {
    const Planes &b = f.bitmap;
    return b.bytesPerRow == f.rowBytes && b.rows >= f.rows ? b.plane[plane] : nullptr;
}

// Blocks of this many bytes or more go to the sys block store.
inline constexpr uint32_t kDeltaBlockCallFrom = 32;

// `n` items of `size` bytes (2 or 4) from `items` (each itemStep on) to `to`, each `step` bytes
// after the one before.
inline void putBlockRun(uint8_t *to, uint32_t step, const uint8_t *items, uint32_t itemStep, uint32_t n, uint32_t size,
                        bool xorInto) {
    const uint32_t bytes = n * size;
    if (!xorInto && step == size && itemStep == size && bytes >= kDeltaBlockCallFrom) {
        sys::copyBlock(to, items, bytes);
        return;
    }
    for (uint32_t i = 0; i < n; ++i, to += step, items += itemStep) {
        if (xorInto) {
            for (uint32_t k = 0; k < size; ++k) to[k] ^= items[k];
        } else if (size == 2) {
            __builtin_memcpy(to, items, 2);
        } else {
            __builtin_memcpy(to, items, 4);
        }
    }
}

// Items into plane `plane` taken as one run of rowBytes * rows bytes, row after row: `n` items of
// `size` bytes, the first at byte `pos`, each `step` bytes after the one before,
// item i from items + i * itemStep. An item may run across the end of a row into the next. The
// caller has checked that the last one ends inside the plane.
inline void putPlaneRun(const DeltaFrame &f, uint32_t plane, uint32_t pos, uint32_t step, const uint8_t *items,
                        uint32_t itemStep, uint32_t n, uint32_t size, bool xorInto) {
    const uint32_t rb = f.rowBytes;
    if (step != rb) {
        if (uint8_t *block = planeBlock(f, plane)) {
            putBlockRun(block + pos, step, items, itemStep, n, size, xorInto);
            return;
        }
    }
    uint32_t row = pos / rb, column = pos % rb;
    if (step == rb && column + size <= rb) {
        putColumn(f, plane, row, column, items, itemStep, n, size, xorInto);
        return;
    }
    for (uint32_t i = 0; i < n; ++i, items += itemStep) {
        const uint32_t first = minU32(size, rb - column);
        putBytes(f, plane, row, column, items, first, xorInto);
        if (first < size) putBytes(f, plane, row + 1, 0, items + first, size - first, xorInto);
        column += step;
        while (column >= rb) {
            column -= rb;
            ++row;
        }
    }
}

// Items that one entry may repeat, over a plane of `items` items: a delta repeats at most twice
// as many as the plane holds, so that its work stays in proportion to the picture.
inline uint32_t repeatBudget(uint32_t items) { return 2 * items + 2; }

// What a positional delta ends with: kIffOk, or the error value of its fault.
using DeltaResult = int32_t;

// The positional deltas, one function per family (each in its own file).
DeltaResult applyShortLongDelta(const DeltaFrame &f, uint32_t itemSize); // operations 3 (2 bytes), 2 (4)
DeltaResult applyGeneralDelta(const DeltaFrame &f);                      // operation 4
DeltaResult applyWordListDelta(const DeltaFrame &f);                     // operation l
DeltaResult applyCountedDelta(const DeltaFrame &f, uint32_t itemSize);   // operations e (2), d (4)
DeltaResult applyWallPileDelta(const DeltaFrame &f);                     // operation J

} // namespace vellum::core

#endif
