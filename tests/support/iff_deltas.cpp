// Vertical delta encoders for ANIM operations 5, 7 and 8, from the format's description: per
// plane, per column, a count of ops, then skips (high bit clear), uniq runs (high bit set, that
// many items follow) and same runs (0, a count, one item).
#include <algorithm>
#include <stdexcept>

#include "support/iff_build.h"

namespace {

struct Limits {
    uint32_t opSize;     // bytes of an op and of the count of ops (1, 2 or 4)
    uint32_t countSize;  // bytes of a same run's count
    uint32_t itemSize;   // bytes of an item's value
    uint32_t itemStride; // bytes an item takes in its list (the value in the upper ones)
    uint32_t maxOps, maxSkip, maxUniq, maxSame;
};

// With 32-bit items a row of 4n + 2 bytes ends in a 16-bit column, written as ffmpeg reads
// it: operation 7 keeps its values in 32-bit data words (upper half), operation 8 keeps 32-bit
// ops but 16-bit same counts and values.
Limits limitsFor(DeltaKind kind, uint32_t itemSize) {
    switch (kind) {
    case DeltaKind::byteVertical: return {1, 1, 1, 1, 255, 127, 127, 255};
    case DeltaKind::shortSeparate: return {1, 1, 2, 2, 255, 127, 127, 255};
    case DeltaKind::longSeparate: return {1, 1, itemSize, 4, 255, 127, 127, 255};
    case DeltaKind::shortInline: return {2, 2, 2, 2, 0xFFFF, 0x7FFF, 0x7FFF, 0xFFFF};
    case DeltaKind::longInline:
        if (itemSize == 2) return {4, 2, 2, 2, 0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF};
        return {4, 4, 4, 4, 0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    }
    throw std::logic_error("kind");
}

// One column: the item of each row before and after, as byte strings.
struct ColumnItems {
    std::vector<Bytes> before, after;
};

// Ops go to `ops`, items to `items` (the same buffer for operations 5 and 8).
void encodeColumn(const ColumnItems &c, const Limits &l, bool xorMode, Bytes &ops, Bytes &items) {
    const size_t rows = c.after.size();
    auto value = [&](size_t y) {
        Bytes v = c.after[y];
        if (xorMode)
            for (size_t i = 0; i < v.size(); ++i) v[i] ^= c.before[y][i];
        v.resize(l.itemStride, 0);
        return v;
    };
    auto unchanged = [&](size_t y) { return c.before[y] == c.after[y]; };
    auto sameRun = [&](size_t y) {
        size_t n = 1;
        while (y + n < rows && n < l.maxSame && value(y + n) == value(y)) ++n;
        return n;
    };
    Bytes body;
    Bytes bodyItems;
    Bytes &itemOut = &ops == &items ? body : bodyItems; // inline items follow their op
    uint32_t count = 0;
    size_t y = 0;
    while (y < rows) {
        if (unchanged(y)) {
            size_t n = 0;
            while (y + n < rows && unchanged(y + n)) ++n;
            if (y + n == rows) break; // nothing more changes in this column
            while (n > 0) {
                const uint32_t step = uint32_t(std::min<size_t>(n, l.maxSkip));
                putSized(body, l.opSize, step);
                ++count;
                n -= step;
                y += step;
            }
            continue;
        }
        const size_t same = sameRun(y);
        if (same >= 3) {
            putSized(body, l.opSize, 0);
            putSized(body, l.countSize, uint32_t(same));
            const Bytes v = value(y);
            itemOut.insert(itemOut.end(), v.begin(), v.end());
            ++count;
            y += same;
            continue;
        }
        size_t n = 0;
        while (y + n < rows && n < l.maxUniq) {
            if (n > 0 && sameRun(y + n) >= 3) break;
            if (y + n + 1 < rows && unchanged(y + n) && unchanged(y + n + 1)) break;
            ++n;
        }
        const uint32_t high = 1u << (8 * l.opSize - 1);
        putSized(body, l.opSize, high | uint32_t(n));
        for (size_t i = 0; i < n; ++i) {
            const Bytes v = value(y + i);
            itemOut.insert(itemOut.end(), v.begin(), v.end());
        }
        ++count;
        y += n;
    }
    if (count > l.maxOps) throw std::runtime_error("too many ops for one column");
    putSized(ops, l.opSize, count);
    ops.insert(ops.end(), body.begin(), body.end());
    if (&ops != &items) items.insert(items.end(), bodyItems.begin(), bodyItems.end());
}

ColumnItems columnOf(const Bytes &before, const Bytes &after, uint32_t rowBytes, uint32_t rows, uint32_t offset,
                     uint32_t size) {
    ColumnItems c;
    for (uint32_t y = 0; y < rows; ++y) {
        const size_t at = size_t(y) * rowBytes + offset;
        c.before.emplace_back(before.begin() + at, before.begin() + at + size);
        c.after.emplace_back(after.begin() + at, after.begin() + at + size);
    }
    return c;
}

} // namespace

uint32_t operationOf(DeltaKind kind) {
    switch (kind) {
    case DeltaKind::byteVertical: return 5;
    case DeltaKind::shortSeparate:
    case DeltaKind::longSeparate: return 7;
    default: return 8;
    }
}

uint32_t anhdBits(DeltaKind kind, bool xorMode) {
    const bool longItems = kind == DeltaKind::longSeparate || kind == DeltaKind::longInline;
    return (longItems ? 1u : 0u) | (xorMode ? 2u : 0u);
}

Bytes anhd(uint32_t operation, uint32_t bits, uint32_t interleave) {
    Bytes a;
    put8(a, operation);
    put8(a, 0);
    for (int i = 0; i < 4; ++i) put16(a, 0); // w, h, x, y
    put32(a, 0);                             // abstime
    put32(a, 1);                             // reltime
    put8(a, interleave);
    put8(a, 0);
    put32(a, bits);
    a.resize(40, 0);
    return a;
}

Bytes encodeDelta(DeltaKind kind, const Indexed &from, const Indexed &to, bool xorMode) {
    const uint32_t rowBytes = rowBytesOf(to.width);
    const std::vector<Bytes> before = toPlanes(from), after = toPlanes(to);
    const bool longItems = kind == DeltaKind::longSeparate || kind == DeltaKind::longInline;
    const uint32_t item = kind == DeltaKind::byteVertical ? 1 : longItems ? 4 : 2;
    const bool separate = kind == DeltaKind::shortSeparate || kind == DeltaKind::longSeparate;
    Bytes out(64, 0);
    for (uint32_t p = 0; p < to.depth; ++p) {
        if (before[p] == after[p]) continue;
        Bytes ops, items;
        Bytes &itemsTo = separate ? items : ops;
        uint32_t offset = 0;
        while (offset < rowBytes) {
            const uint32_t size = std::min(item, rowBytes - offset); // 4n + 2 rows end in a word
            const Limits l = limitsFor(kind, size);
            encodeColumn(columnOf(before[p], after[p], rowBytes, to.height, offset, size), l, xorMode, ops, itemsTo);
            offset += size;
        }
        set32(out, 4 * p, uint32_t(out.size()));
        out.insert(out.end(), ops.begin(), ops.end());
        if (out.size() & 1) out.push_back(0);
        if (separate) {
            set32(out, 4 * (8 + p), uint32_t(out.size()));
            out.insert(out.end(), items.begin(), items.end());
        }
    }
    // ffmpeg ends an operation 8 column once four bytes or fewer are left in the DLTA: a zero
    // word behind the lists keeps a closing one-word op readable.
    if (kind == DeltaKind::shortInline || kind == DeltaKind::longInline) put16(out, 0);
    return out;
}

size_t deltaStores(const Indexed &from, const Indexed &to) {
    const std::vector<Bytes> before = toPlanes(from), after = toPlanes(to);
    size_t n = 0;
    for (size_t p = 0; p < before.size(); ++p)
        for (size_t i = 0; i < before[p].size(); ++i) n += before[p][i] != after[p][i];
    return n;
}

Bytes anim(const std::vector<Indexed> &pictures, DeltaKind kind, bool xorMode, uint32_t framesBack) {
    IlbmOptions first;
    first.extraChunks.push_back(chunk("ANHD", anhd(0, 0)));
    std::vector<Bytes> frames{ilbm(pictures.at(0), first)};
    for (size_t k = 1; k < pictures.size(); ++k) {
        const Indexed &back = pictures[k >= framesBack ? k - framesBack : 0];
        const uint32_t interleave = framesBack == 2 ? 0 : framesBack;
        frames.push_back(form("ILBM", {chunk("ANHD", anhd(operationOf(kind), anhdBits(kind, xorMode), interleave)),
                                       chunk("DLTA", encodeDelta(kind, back, pictures[k], xorMode))}));
    }
    return form("ANIM", frames);
}
