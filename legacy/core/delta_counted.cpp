// Operations d, e and l: lists of entries that name a place by byte offset into a plane whose
// rows are counted as (width + 7) / 8 bytes, the packed row without the padding to a word (as
// ffmpeg reads them). The place is then the plane's true row and column in the bitmap.
//
// d and e: one pointer per plane of the picture (0: unchanged). A plane's list is a count (d:
// 32-bit, e: 16-bit) of entries, each an opcode (d: 32-bit, e: 16-bit, signed), a 32-bit offset
// and data: opcode >= 0, one item stored opcode times; below 0, -opcode items. Items are 32-bit
// (d) or 16-bit (e), each store one row below the one before. An item that runs past the end of
// its row goes on into the next plane's row, as in an interleaved bitmap (ffmpeg's reading).
// ffmpeg refuses `bits` with bit 6 set; so is it here (an unknown operation).
//
// l: 16 pointers counted in 16-bit words: 0-7 lead to data lists (0: the plane is unchanged),
// 8-15 to lists of entries: a 16-bit offset in words and a signed 16-bit count: below 0, one word
// stored -count times; else count words that follow. 0xFFFF ends a list. Each store goes one row
// down, or, with bit 0 of `bits` set, one word on (see applyWordListPlane for ffmpeg's reading
// of both where the packed row is shorter than the row).
#include "delta_target.h"

namespace vellum::core {
namespace {

constexpr uint32_t kBitHorizontal = 1u << 0; // operation l
constexpr uint32_t kWordListTableBytes = 64;

// `n` items of `size` bytes from `items` (each itemStep on), down the column at byte `column`
// of `plane` from row `row`. Bytes past the row's end go on into the next plane's row, and past
// the last plane's into plane 0 of the next row, as far as the item reaches (rows of 2 bytes
// take a long over three rows); the caller has checked that those lie in the picture.
void putSpilling(const DeltaFrame &f, uint32_t plane, uint32_t row, uint32_t column, const uint8_t *items,
                 uint32_t itemStep, uint32_t n, uint32_t size, bool xorInto) {
    if (size <= f.rowBytes - column) {
        putColumn(f, plane, row, column, items, itemStep, n, size, xorInto);
        return;
    }
    for (uint32_t i = 0; i < n; ++i, items += itemStep) {
        uint32_t at = plane, down = row + i, from = column;
        for (uint32_t done = 0; done < size; from = 0) {
            const uint32_t part = minU32(size - done, f.rowBytes - from);
            putBytes(f, at, down, from, items + done, part, xorInto);
            done += part;
            if (++at == f.depth) {
                at = 0;
                ++down;
            }
        }
    }
}

template <uint32_t Size>
DeltaResult applyCountedPlane(const DeltaFrame &f, uint32_t plane, Reader s) {
    constexpr uint32_t size = Size;
    const uint32_t packed = f.packedRowBytes(), stride = f.bitmap.bytesPerRow;
    // Where the bitmap holds every row and column of the plane, a short run inside a row is
    // stored here: most entries are one item or two, where a call would cost more than the stores.
    uint8_t *const whole = f.bitmap.rows >= f.rows && stride >= f.rowBytes ? f.bitmap.plane[plane] : nullptr;
    uint32_t count, budget = repeatBudget(f.rows * packed);
    if (!s.sized(size, count)) return kIffBadDelta;
    for (; count > 0; --count) {
        uint32_t opcode, offset;
        if (!s.sized(size, opcode) || !s.u32(offset)) return kIffBadDelta;
        if (size == 2 && opcode >= 0x8000) opcode |= 0xFFFF0000u; // signed
        const bool repeat = opcode < 0x80000000u;
        const uint32_t n = repeat ? opcode : 0u - opcode;
        const uint32_t row = offset / packed, column = offset % packed;
        // Rows the run needs: one an item, and those the last item's bytes spill into past the
        // last plane's row.
        const uint32_t spillRows = (plane * f.rowBytes + column + size - 1) / (f.rowBytes * f.depth);
        if (row >= f.rows || n > f.rows - row || (n && spillRows > f.rows - row - n)) return kIffDeltaPastPicture;
        if (repeat && n > budget) return kIffBadDelta;
        const uint8_t *from = s.bytes(repeat ? size : n * size);
        if (!from) return kIffBadDelta;
        if (repeat) budget -= n;
        if (whole && n < kDeltaColumnCallFrom && column + size <= f.rowBytes) {
            uint8_t *to = whole + row * stride + column;
            for (uint32_t i = 0; i < n; ++i, to += stride) __builtin_memcpy(to, repeat ? from : from + i * size, size);
            continue;
        }
        putSpilling(f, plane, row, column, from, repeat ? 0 : size, n, size, false);
    }
    return kIffOk;
}

// Operation l as ffmpeg places it: in the picture taken as interleaved rows of rowBytes * depth
// bytes, word `pos` (a byte of the packed plane) goes at its row, its packed column and the
// plane's place in the row; each store steps `stride` bytes on from there: packed row bytes *
// depth down (one row when the packed row is the whole row), or 2 along, running on from a
// plane's row into the next plane's. A word may straddle two planes' rows. A picture of one
// plane 8 pixels wide steps 1 byte down, less than a word: ffmpeg then stores only an entry's
// first word (it reads the rest and drops them), and so is it here.
struct Interleaved {
    uint32_t row, plane, column;

    void step(const DeltaFrame &f, uint32_t bytes) {
        for (column += bytes; column >= f.rowBytes; column -= f.rowBytes)
            if (++plane == f.depth) {
                plane = 0;
                ++row;
            }
    }
};

void putInterleaved(const DeltaFrame &f, Interleaved at, const uint8_t *items, uint32_t itemStep, uint32_t n,
                    uint32_t stride) {
    for (uint32_t i = 0; i < n; ++i, items += itemStep, at.step(f, stride)) {
        if (at.column + 2 <= f.rowBytes) {
            putBytes(f, at.plane, at.row, at.column, items, 2, false);
            continue;
        }
        Interleaved next = at;
        next.step(f, 1);
        putBytes(f, at.plane, at.row, at.column, items, 1, false);
        putBytes(f, next.plane, next.row, next.column, items + 1, 1, false);
    }
}

DeltaResult applyWordListPlane(const DeltaFrame &f, uint32_t plane, Reader data, Reader info) {
    const uint32_t packed = f.packedRowBytes(), pitch = f.rowBytes * f.depth;
    const uint32_t stride = (f.bits & kBitHorizontal) ? 2 : packed * f.depth;
    // Below 2^32: at most 8192 bytes a row, 8 planes and 65535 rows.
    const uint32_t pictureBytes = pitch * f.rows;
    uint32_t budget = repeatBudget(packed * f.rows / 2), offset, count;
    for (;;) {
        if (!info.u16(offset)) return kIffDeltaUnended;
        if (offset == 0xFFFF) return kIffOk;
        if (!info.u16(count)) return kIffBadDelta;
        const bool repeat = count >= 0x8000;
        const uint32_t n = repeat ? 0x10000 - count : count;
        if (n == 0) continue;
        const uint32_t pos = 2 * offset, row = pos / packed, column = pos % packed, stores = stride < 2 ? 1 : n;
        if (row >= f.rows) return kIffDeltaPastPicture;
        const uint32_t first = row * pitch + plane * f.rowBytes + column; // the word's first byte
        if (first + 2 > pictureBytes || stores - 1 > (pictureBytes - 2 - first) / stride) return kIffDeltaPastPicture;
        if (repeat && n > budget) return kIffBadDelta;
        const uint8_t *from = data.bytes(repeat ? 2 : 2 * n);
        if (!from) return kIffBadDelta;
        if (repeat) budget -= n;
        if (stride == pitch) putColumn(f, plane, row, column, from, repeat ? 0 : 2, n, 2, false);
        else putInterleaved(f, Interleaved{row, plane, column}, from, repeat ? 0 : 2, stores, stride);
    }
}

} // namespace

DeltaResult applyCountedDelta(const DeltaFrame &f, uint32_t size) {
    if (f.length() < 4 * f.depth) return kIffBadDelta;
    if (size == 4) return eachPlaneList(f, [&](uint32_t plane, Reader s) { return applyCountedPlane<4>(f, plane, s); });
    return eachPlaneList(f, [&](uint32_t plane, Reader s) { return applyCountedPlane<2>(f, plane, s); });
}

DeltaResult applyWordListDelta(const DeltaFrame &f) {
    if (f.length() < kWordListTableBytes) return kIffBadDelta;
    return eachPlaneDataAndEntries(
        f, false, [&](uint32_t plane, Reader data, Reader info) { return applyWordListPlane(f, plane, data, info); });
}

} // namespace vellum::core
