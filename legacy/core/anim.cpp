// ModifyFrame: one ANIM frame applied to the bitmap that holds the picture two frames back.
//
// A frame is a FORM with an ANHD (0 operation u8, 1 mask u8, 2 w, 4 h, 6 x, 8 y, 10 abstime u32,
// 14 reltime u32, 18 interleave u8, 19 pad, 20 bits u32, ...) and a DLTA, or for operation 0 a
// whole picture, decoded as DecodePic decodes one (an ILBM, PBM or ACBM). The deltas are
// vertical: each plane is split into columns, and each column is a list of ops that walk down it
// from the top:
//   skip   (high bit clear, not 0): move down that many rows
//   uniq   (high bit set): the low bits count items that follow, stored row after row
//   same   (0): a count and one item, stored that many rows
// Operation 5 has byte ops and items in one stream per plane (16 pointers at the start of the
// DLTA, the first 8 used). Operation 7 has byte ops in one list and 16- or 32-bit items in
// another (8 op pointers, then 8 data pointers). Operation 8 has ops, counts and items all of the
// item's width in one stream (8 pointers). Bit 0 of `bits` picks 32-bit items for 7 and 8; bit 1
// makes operation 5 XOR its bytes instead of storing them. Pointers count from the start of the
// DLTA's data; 0 leaves the plane as it is. With 32-bit items and a row of 4n + 2 bytes, the last
// column of each plane is a 16-bit one (see applyPlane).
//
// Operations 2, 3, 4, J, d, e and l name each place they change instead: delta_target.h and the
// delta_*.cpp files. Operations 1 and 6 are refused as unknown.
//
// The work a frame costs is bounded by the bitmap and the delta bytes it needs: planes the bitmap
// does not have and columns right of its edge are not read at all (each plane's columns run left
// to right, so nothing behind them is needed), every run must stay inside the picture's rows, and
// a column may hold at most twice as many ops as the picture has rows: as many that move down as
// there are rows, and as many again that move no row (a uniq or same run of 0). ffmpeg reads on
// through any count; a column that says more is refused here, as one with a run past its last
// row is, where ffmpeg drops the stores.
#include "bitmap.h"
#include "bytes.h"
#include "chunks.h"
#include "delta_target.h"
#include "errors.h"
#include "ilbm.h"
#include "state.h"
#include "sys.h"
#include "vellum_core.h"

namespace vellum::core {
namespace {

constexpr uint32_t kAnhdBytes = 24; // up to and including `bits`
constexpr uint32_t kPointerTableBytes = 64;
constexpr uint32_t kBitLongItems = 1u << 0;
constexpr uint32_t kBitXor = 1u << 1;

// The readers keep their place in the delta in plain pointers, locals of the plane loops that
// the inline helpers below take by reference: so they stay in registers. In the 68k build every
// store is slow, and a place kept in memory, or a value the loop has no register left for, costs
// a store for every op read. So the column loop keeps few values: where it is (a row pointer and
// the rows left), and the bitmap's edges are template choices: a column that the bitmap's right
// edge cuts (`Edge`) and a picture taller than the bitmap (`Clip`) have loops of their own.

// The `Size`-byte big-endian value at p, when it lies before `end`; p steps past it.
template <uint32_t Size>
[[gnu::always_inline]] inline bool take(const uint8_t *&p, const uint8_t *end, uint32_t &value) {
    if (bytesLeft(p, end) < Size) return false;
    if constexpr (Size == 1) value = p[0];
    else if constexpr (Size == 2) value = readBe16(p);
    else value = readBe32(p);
    p += Size;
    return true;
}

// One column of one plane as the delta sees it, and where it lands in the bitmap.
struct Column {
    uint8_t *top;     // its first row in the plane
    uint32_t stride;  // the bitmap's bytes per row
    uint32_t visible; // bytes of each item inside the bitmap's row (1 or more; all but at an edge)
    uint32_t rows;    // rows of the picture
    uint32_t hidden;  // of them, the last ones that the bitmap does not hold
};

// One item into the row at `to`. A whole item is one store (the 68020 takes words and longs at
// any address); one that the bitmap's edge cuts, or one XORed in, goes byte by byte.
template <uint32_t ItemSize, bool Xor, bool Edge>
[[gnu::always_inline]] inline void store(const Column &c, uint8_t *to, const uint8_t *item) {
    const uint32_t visible = Edge ? c.visible : ItemSize;
    if (!Xor && visible == ItemSize) {
        __builtin_memcpy(to, item, ItemSize);
        return;
    }
    for (uint32_t i = 0; i < ItemSize && i < visible; ++i) {
        if constexpr (Xor) to[i] ^= item[i];
        else to[i] = item[i];
    }
}

// Runs of this many rows or more are one sys column call, which stores natively in the 68k build.
constexpr uint32_t kColumnCallFrom = 3;

// Items for n rows from the row at `to`, which has `left` rows of the picture from it on; the
// items are taken `step` bytes apart (0: the one item in every row).
template <uint32_t ItemSize, bool Xor, bool Edge, bool Clip>
[[gnu::always_inline]] inline void storeRun(const Column &c, uint8_t *to, uint32_t left, const uint8_t *items,
                                            uint32_t step, uint32_t n) {
    if (Clip) {
        if (left <= c.hidden) return;
        n = minU32(n, left - c.hidden);
    }
    if (n >= kColumnCallFrom && !Edge && (step == 0 || step == ItemSize)) {
        if (step) sys::copyColumn(to, c.stride, items, n, ItemSize, Xor);
        else sys::fillColumn(to, c.stride, items, n, ItemSize, Xor);
        return;
    }
    for (uint32_t i = 0; i < n; ++i, to += c.stride) store<ItemSize, Xor, Edge>(c, to, items + i * step);
}

// The widths in one column's lists: ops (and the count of ops), the count of a same run, and
// items, each read as `ItemBytes` of which the first `ItemSize` are stored.
template <uint32_t OpSize, uint32_t CountSize, uint32_t ItemSize, uint32_t ItemBytes>
struct Layout {
    static constexpr uint32_t kOp = OpSize, kCount = CountSize, kItem = ItemSize, kRead = ItemBytes;
};

// Applies one column, its ops read at `ops` and its items at `items` (for operations 5 and 8,
// `OneStream`: the items follow their ops, and `items` is not used), both before `end`. A column
// costs at most twice its rows, whatever the data. The places are copied into locals that no
// address is taken of, and written back once the column is done: within it they live in registers.
template <typename L, bool OneStream, bool Xor, bool Edge, bool Clip>
[[gnu::always_inline]] inline bool applyColumn(const uint8_t *&ops, const uint8_t *&items, const uint8_t *end,
                                               const Column &c) {
    constexpr uint32_t kUniq = 1u << (8 * L::kOp - 1);
    const uint8_t *p = ops, *q = OneStream ? nullptr : items;
    const uint8_t *&at = OneStream ? p : q; // where the next item is
    uint32_t count;
    if (!take<L::kOp>(p, end, count) || count > 2 * c.rows) return false;
    uint8_t *to = c.top;
    uint32_t left = c.rows;
    for (; count > 0; --count) {
        uint32_t op, n;
        if (!take<L::kOp>(p, end, op)) return false;
        if (op == 0) {
            if (!take<L::kCount>(p, end, n) || n > left || bytesLeft(at, end) < L::kRead) return false;
            storeRun<L::kItem, Xor, Edge, Clip>(c, to, left, at, 0, n);
            at += L::kRead;
        } else if (op & kUniq) {
            n = op & (kUniq - 1);
            if (n > left || bytesLeft(at, end) / L::kRead < n) return false;
            storeRun<L::kItem, Xor, Edge, Clip>(c, to, left, at, L::kRead, n);
            at += n * L::kRead;
        } else {
            n = op;
            if (n > left) return false;
        }
        left -= n;
        to += n * c.stride;
    }
    ops = p;
    if (!OneStream) items = q;
    return true;
}

struct Delta {
    const uint8_t *data; // the DLTA's contents
    const uint8_t *end;
    uint32_t bits;
    uint32_t rowBytes; // of one plane's row in the picture
    uint32_t rows;
    const Planes &bitmap;
};

// The column at byte `offset` of `plane`, which the bitmap has and where the column begins inside
// its rows.
[[gnu::always_inline]] inline Column columnAt(const Delta &d, uint32_t plane, uint32_t offset, uint32_t itemSize) {
    const Planes &b = d.bitmap;
    return Column{b.plane[plane] + offset, b.bytesPerRow, minU32(itemSize, b.bytesPerRow - offset), d.rows,
                  d.rows - minU32(d.rows, b.rows)};
}

// The stream at pointer `index` of the DLTA's table, or null when the pointer is 0. False when
// it points past the chunk.
[[gnu::always_inline]] inline bool streamAt(const Delta &d, uint32_t index, const uint8_t *&s) {
    const uint32_t offset = readBe32(d.data + 4 * index);
    if (offset >= bytesLeft(d.data, d.end)) return offset == 0;
    s = offset ? d.data + offset : nullptr;
    return true;
}

// Each kind of delta is a function of its own (once per frame), so that each loop gets the
// registers to itself.
template <bool Xor, bool Clip>
[[gnu::noinline]] bool applyByteDelta(const Delta &d) {
    const uint32_t columns = minU32(d.rowBytes, d.bitmap.bytesPerRow);
    for (uint32_t plane = 0; plane < 8; ++plane) {
        const uint8_t *s = nullptr;
        if (!streamAt(d, plane, s)) return false;
        if (!s || !d.bitmap.plane[plane]) continue;
        uint32_t x = 0;
        if (!Clip) { // the back-end's own walk first, as far as it goes
            uint8_t *top = d.bitmap.plane[plane];
            uint32_t left = columns;
            const sys::ColumnWalk walk = sys::walkByteColumns(s, d.end, top, d.bitmap.bytesPerRow, d.rows, left, Xor);
            if (walk == sys::ColumnWalk::bad) return false;
            x = columns - left;
        }
        for (; x < columns; ++x)
            if (!applyColumn<Layout<1, 1, 1, 1>, true, Xor, false, Clip>(s, s, d.end, columnAt(d, plane, x, 1)))
                return false;
    }
    return true;
}

// Columns of ItemSize bytes: those wholly inside the bitmap's rows, then the one its edge cuts,
// if any. With 32-bit items a row of 4n + 2 bytes ends in a 16-bit column, laid out as ffmpeg
// reads it: operation 7 keeps its items in 32-bit data words (the upper half stored), operation
// 8 keeps 32-bit ops but 16-bit same counts and items. For operation 8 `items` is `ops`.
template <uint32_t ItemSize, bool SeparateOps, bool Clip>
[[gnu::always_inline]] inline bool applyPlane(const Delta &d, uint32_t plane, const uint8_t *&ops,
                                              const uint8_t *&items) {
    constexpr uint32_t kOpSize = SeparateOps ? 1 : ItemSize;
    using Whole = Layout<kOpSize, kOpSize, ItemSize, ItemSize>;
    using Half = Layout<kOpSize, SeparateOps ? 1 : 2, 2, SeparateOps ? ItemSize : 2>;
    const uint32_t columns = d.rowBytes / ItemSize, bytesPerRow = d.bitmap.bytesPerRow;
    const uint32_t inside = minU32(columns, bytesPerRow / ItemSize);
    for (uint32_t x = 0; x < inside; ++x) {
        if (!applyColumn<Whole, !SeparateOps, false, false, Clip>(ops, items, d.end,
                                                                  columnAt(d, plane, x * ItemSize, ItemSize)))
            return false;
    }
    const uint32_t offset = inside * ItemSize;
    if (offset >= bytesPerRow || offset >= d.rowBytes) return true;
    if (inside < columns)
        return applyColumn<Whole, !SeparateOps, false, true, Clip>(ops, items, d.end,
                                                                   columnAt(d, plane, offset, ItemSize));
    return applyColumn<Half, !SeparateOps, false, true, Clip>(ops, items, d.end, columnAt(d, plane, offset, 2));
}

template <uint32_t ItemSize, bool SeparateOps, bool Clip>
[[gnu::noinline]] bool applyWordDelta(const Delta &d) {
    for (uint32_t plane = 0; plane < 8; ++plane) {
        const uint8_t *ops = nullptr, *data = nullptr;
        if (!streamAt(d, plane, ops)) return false;
        if (!ops) continue;
        if (SeparateOps) {
            if (!streamAt(d, 8 + plane, data)) return false;
            if (!data) data = d.end; // no items: any op that needs one fails
        }
        if (!d.bitmap.plane[plane]) continue;
        const bool ok = SeparateOps ? applyPlane<ItemSize, true, Clip>(d, plane, ops, data)
                                    : applyPlane<ItemSize, false, Clip>(d, plane, ops, ops);
        if (!ok) return false;
    }
    return true;
}

// The delta of `operation` with `bits`, applied.
template <bool Clip>
bool applyDelta(const Delta &d, uint32_t operation) {
    const bool longItems = (d.bits & kBitLongItems) != 0;
    if (operation == 5) return (d.bits & kBitXor) ? applyByteDelta<true, Clip>(d) : applyByteDelta<false, Clip>(d);
    if (operation == 7) return longItems ? applyWordDelta<4, true, Clip>(d) : applyWordDelta<2, true, Clip>(d);
    return longItems ? applyWordDelta<4, false, Clip>(d) : applyWordDelta<2, false, Clip>(d);
}

// The operations of deltas that name each place they change (delta_target.h), by ANHD byte 0.
enum : uint32_t { kOpLong = 2, kOpShort = 3, kOpGeneral = 4, kOpJ = 'J', kOpD = 'd', kOpE = 'e', kOpL = 'l' };
constexpr uint32_t kBitRefusedByCounted = 1u << 6; // d and e: ffmpeg refuses the variant

bool isPositionalDelta(uint32_t operation, uint32_t bits) {
    if (operation == kOpD || operation == kOpE) return (bits & kBitRefusedByCounted) == 0;
    return operation == kOpLong || operation == kOpShort || operation == kOpGeneral || operation == kOpJ ||
           operation == kOpL;
}

DeltaResult applyPositionalDelta(const DeltaFrame &f, uint32_t operation) {
    switch (operation) {
    case kOpLong: return applyShortLongDelta(f, 4);
    case kOpShort: return applyShortLongDelta(f, 2);
    case kOpGeneral: return applyGeneralDelta(f);
    case kOpJ: return applyWallPileDelta(f);
    case kOpD: return applyCountedDelta(f, 4);
    case kOpE: return applyCountedDelta(f, 2);
    default: return applyWordListDelta(f);
    }
}

// The picture's header for a frame: its own BMHD, else the first frame's.
const uint8_t *frameBmhd(const Form &frame) {
    Chunk c;
    bool broken = false;
    if (findInForm(frame, kIdBmhd, c, &broken)) {
        if (c.length >= kBmhdBytes) return c.data;
        return refuseNull(kIffBadBmhd);
    }
    if (broken) return nullptr;
    const uint8_t *firstFrame = frame.image->base + 12;
    Form first;
    if (frame.header != firstFrame && openForm(firstFrame, first) && findInForm(first, kIdBmhd, c) &&
        c.length >= kBmhdBytes)
        return c.data;
    return refuseNull(kIffNoBmhd);
}

} // namespace
} // namespace vellum::core

namespace vellum {

using namespace core;

int32_t ModifyFrame(void *position, void *bitmap) {
    Form form;
    Chunk anhd, chunk;
    PictureHeader header;
    Planes planes;
    if (!openForm(position, form)) return 0;
    if (!requireInForm(form, kIdAnhd, kIffNoAnhd, anhd)) return 0;
    if (anhd.length < kAnhdBytes) return refuseZero(kIffNoAnhd);
    const uint32_t operation = anhd.data[0], bits = readBe32(anhd.data + 20);
    const bool vertical = operation == 5 || operation == 7 || operation == 8;
    if (operation != 0 && !vertical && !isPositionalDelta(operation, bits)) return refuseZero(kIffUnknownDelta);
    const uint8_t *bmhd = frameBmhd(form);
    if (!bmhd) return 0;
    if (operation == 0) return decodePicture(form, bmhd, bitmap) ? 1 : 0;
    if (!readPictureHeader(bmhd, header) || !readBitMap(bitmap, planes)) return 0;
    if (!requireInForm(form, kIdDlta, kIffNoDelta, chunk)) return 0;
    if (!vertical) {
        const DeltaFrame f{
            chunk.data, chunk.data + chunk.length, bits, header.width, header.rowBytes, header.height, header.planes,
            planes};
        const DeltaResult error = applyPositionalDelta(f, operation);
        return error ? refuseZero(error) : 1;
    }
    if (chunk.length < kPointerTableBytes) return refuseZero(kIffBadDelta);
    const Delta d{chunk.data, chunk.data + chunk.length, bits, header.rowBytes, header.height, planes};
    const bool ok = d.rows > planes.rows ? applyDelta<true>(d, operation) : applyDelta<false>(d, operation);
    return ok ? 1 : refuseZero(kIffBadDelta);
}

} // namespace vellum
