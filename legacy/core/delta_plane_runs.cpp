// Operations 2, 3 and 4: deltas that take each plane as one run of rowBytes * rows bytes, row
// after row, and name items by their place in that run.
//
// 2 and 3 (long and short delta): 8 pointers, one per plane (0: unchanged). A plane's list is
// signed 16-bit offsets ended by 0xFFFF, over items of 4 (2) or 2 (3) bytes, with a cursor that
// starts on item 0:
//   offset >= 0: the cursor moves on by offset; the next item is stored there;
//   offset < 0:  a 16-bit count follows; the cursor moves on by -(offset + 2), then count times
//                moves on by one and the next item is stored there.
// The cursor stays on the last item stored. This is how ffmpeg reads operation 3.
//
// 4 (general delta): 16 pointers counted in 16-bit words: 0-7 lead to data lists, 8-15 to lists
// of entries (bit 2 of `bits`: list 8 serves every plane). An entry is an offset (in items from
// the plane's start) and a signed size: below 0, one item stored -size times; else size items
// that follow. A list ends with 0xFFFF (32-bit entries, bit 5: 0xFFFFFFFF). Bit 0 picks 32-bit
// items, bit 1 XORs them in, bit 4 steps each store one row down (else one item on).
#include "delta_target.h"

namespace vellum::core {
namespace {

constexpr uint32_t kBitLongItems = 1u << 0;
constexpr uint32_t kBitXor = 1u << 1;
constexpr uint32_t kBitOneList = 1u << 2;
constexpr uint32_t kBitVertical = 1u << 4;
constexpr uint32_t kBitLongEntries = 1u << 5;

constexpr uint32_t kShortTableBytes = 32;   // operations 2 and 3: 8 pointers
constexpr uint32_t kGeneralTableBytes = 64; // operation 4: 16

// `n` items of `Size` bytes from `from` to `to`, one after the other.
template <uint32_t Size>
void copyItems(uint8_t *to, const uint8_t *from, uint32_t n) {
    if (n * Size >= kDeltaBlockCallFrom) {
        sys::copyBlock(to, from, n * Size);
        return;
    }
    for (; n > 0; --n, to += Size, from += Size) __builtin_memcpy(to, from, Size);
}

// Where the bitmap's rows are the picture's (planeBlock), items go straight to their place in
// the plane: most of a frame is single items and short runs, and finding a row for each costs
// more than the store.
template <uint32_t Size>
DeltaResult applyShortLongPlane(const DeltaFrame &f, uint32_t plane, Reader s) {
    constexpr uint32_t size = Size;
    const uint32_t items = f.rowBytes * f.rows / size;
    uint8_t *const block = planeBlock(f, plane);
    uint32_t cursor = 0, offset, count;
    for (;;) {
        if (!s.u16(offset)) return kIffDeltaUnended;
        if (offset == 0xFFFF) return kIffOk;
        if (offset < 0x8000) {
            cursor += offset;
            if (cursor >= items) return kIffDeltaPastPicture;
            const uint8_t *item = s.bytes(size);
            if (!item) return kIffBadDelta;
            if (block) __builtin_memcpy(block + cursor * size, item, size);
            else putPlaneRun(f, plane, cursor * size, size, item, size, 1, size, false);
            continue;
        }
        if (!s.u16(count)) return kIffBadDelta;
        cursor += 0x10000 - offset - 2; // -(offset + 2) of the signed offset
        if (cursor >= items || count > items - 1 - cursor) return kIffDeltaPastPicture;
        const uint8_t *run = s.bytes(count * size);
        if (!run) return kIffBadDelta;
        if (block) copyItems<Size>(block + (cursor + 1) * size, run, count);
        else putPlaneRun(f, plane, (cursor + 1) * size, size, run, size, count, size, false);
        cursor += count;
    }
}

// The list's next entry: false at its end mark (`error` kIffOk) or at a fault.
bool nextEntry(Reader &info, bool longEntries, uint32_t &offset, uint32_t &size, DeltaResult &error) {
    const uint32_t entry = longEntries ? 4 : 2, endMark = longEntries ? 0xFFFFFFFFu : 0xFFFFu;
    error = kIffOk;
    if (!info.sized(entry, offset)) {
        error = kIffDeltaUnended;
        return false;
    }
    if (offset == endMark) return false;
    if (!info.sized(entry, size)) {
        error = kIffBadDelta;
        return false;
    }
    if (!longEntries && size >= 0x8000) size |= 0xFFFF0000u; // signed
    return true;
}

DeltaResult applyGeneralPlane(const DeltaFrame &f, uint32_t plane, Reader data, Reader info) {
    const bool longItems = f.bits & kBitLongItems, xorInto = f.bits & kBitXor;
    const uint32_t size = longItems ? 4 : 2, step = (f.bits & kBitVertical) ? f.rowBytes : size;
    const uint32_t planeBytes = f.rowBytes * f.rows, items = planeBytes / size;
    uint32_t budget = repeatBudget(items), offset, signedSize;
    DeltaResult error;
    while (nextEntry(info, f.bits & kBitLongEntries, offset, signedSize, error)) {
        const bool repeat = signedSize >= 0x80000000u;
        const uint32_t n = repeat ? 0u - signedSize : signedSize;
        if (n == 0) continue;
        if (offset >= items) return kIffDeltaPastPicture;
        const uint32_t pos = offset * size;
        if (n - 1 > (planeBytes - pos - size) / step) return kIffDeltaPastPicture;
        if (repeat && n > budget) return kIffBadDelta;
        const uint8_t *from = data.bytes(repeat ? size : n * size);
        if (!from) return kIffBadDelta;
        if (repeat) budget -= n;
        putPlaneRun(f, plane, pos, step, from, repeat ? 0 : size, n, size, xorInto);
    }
    return error;
}

} // namespace

DeltaResult applyShortLongDelta(const DeltaFrame &f, uint32_t size) {
    if (f.length() < kShortTableBytes) return kIffBadDelta;
    if (size == 4)
        return eachPlaneList(f, [&](uint32_t plane, Reader s) { return applyShortLongPlane<4>(f, plane, s); });
    return eachPlaneList(f, [&](uint32_t plane, Reader s) { return applyShortLongPlane<2>(f, plane, s); });
}

DeltaResult applyGeneralDelta(const DeltaFrame &f) {
    if (f.length() < kGeneralTableBytes) return kIffBadDelta;
    return eachPlaneDataAndEntries(f, f.bits & kBitOneList, [&](uint32_t plane, Reader data, Reader info) {
        return applyGeneralPlane(f, plane, data, info);
    });
}

} // namespace vellum::core
