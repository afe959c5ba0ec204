/*
 * Encodes lists of ops into DLTA chunks and wraps them in ANIMs, and packs ILBM bodies with extra
 * bytes ahead of their rows. sharedStreamDelta writes one op stream, plus a data list for the
 * kinds that keep items apart, behind a 64-byte pointer table; animOfDelta then takes those bytes
 * as its delta frame. Columns can come from idleOps. Both builders have to be given the same kind,
 * since it sets the op width in the one and the ANHD's operation and bits in the other.
 */
#include "crafted.h"

#include "support/byterun1.h"

#include <stdexcept>

namespace {

bool separateItems(DeltaKind kind) { return kind == DeltaKind::shortSeparate || kind == DeltaKind::longSeparate; }

// Bytes of an op, of the count of a column's ops and of a same run's count.
uint32_t opBytes(DeltaKind kind) { return separateItems(kind) ? 1 : itemBytes(kind); }

// Pointer `index` of a DLTA's table.
void setPointer(Bytes &dlta, uint32_t index, uint32_t value) { set32(dlta, 4 * index, value); }

} // namespace

uint32_t itemBytes(DeltaKind kind) {
    switch (kind) {
    case DeltaKind::byteVertical: return 1;
    case DeltaKind::shortSeparate:
    case DeltaKind::shortInline: return 2;
    case DeltaKind::longSeparate:
    case DeltaKind::longInline: return 4;
    }
    throw std::logic_error("kind");
}

Bytes sharedStreamDelta(DeltaKind kind, const std::vector<RawColumn> &columns, uint8_t item) {
    const uint32_t op = opBytes(kind), size = itemBytes(kind);
    // Top bit of an op of this width: 0x80, 0x8000 or 0x80000000. A row count has to stay below
    // it.
    const uint32_t uniq = 1u << (8 * op - 1);
    Bytes ops, items;
    Bytes &itemsTo = separateItems(kind) ? items : ops;
    const auto putItems = [&](uint32_t n) { itemsTo.insert(itemsTo.end(), size_t(n) * size, item); };
    for (const RawColumn &column : columns) {
        putSized(ops, op, uint32_t(column.size()));
        for (const RawOp &o : column) {
            if (o.kind == RawOp::skip) {
                putSized(ops, op, o.rows);
            } else if (o.kind == RawOp::uniq) {
                putSized(ops, op, uniq | o.rows);
                putItems(o.rows);
            } else {
                // A zero op announces a same run, its count following, so a skip needs at least
                // one row: a skip of 0 would read as this marker.
                putSized(ops, op, 0);
                putSized(ops, op, o.rows);
                putItems(1);
            }
        }
    }
    // Sized once and filled in (GCC 12 misreports growing a 64-byte vector at -O3).
    Bytes dlta(64 + ops.size(), 0);
    for (uint32_t plane = 0; plane < 8; ++plane) setPointer(dlta, plane, 64);
    std::copy(ops.begin(), ops.end(), dlta.begin() + 64);
    if (separateItems(kind)) {
        // Padded before the size is taken as the data pointer, so the data list starts at an even
        // offset: a 3-byte stream ends at 67, the list starts at 68.
        if (dlta.size() & 1) dlta.push_back(0);
        for (uint32_t plane = 0; plane < 8; ++plane) setPointer(dlta, 8 + plane, uint32_t(dlta.size()));
        dlta.insert(dlta.end(), items.begin(), items.end());
    }
    put32(dlta, 0); // ffmpeg reads an operation 8 column only while more than four bytes are left
    return dlta;
}

Bytes animOfDelta(const Indexed &first, DeltaKind kind, const Bytes &dlta) {
    IlbmOptions options;
    options.extraChunks.push_back(chunk("ANHD", anhd(0, 0)));
    return form("ANIM",
                {ilbm(first, options),
                 form("ILBM", {chunk("ANHD", anhd(operationOf(kind), anhdBits(kind, false))), chunk("DLTA", dlta)})});
}

RawColumn idleOps(uint32_t count) {
    RawColumn column;
    for (uint32_t i = 0; i < count; ++i) column.push_back({i % 2 ? RawOp::same : RawOp::uniq, 0});
    return column;
}

Bytes bodyWithNoOps(const Indexed &picture, uint32_t noOps) {
    const uint32_t rowBytes = rowBytesOf(picture.width);
    const std::vector<Bytes> planes = toPlanes(picture);
    Bytes out;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (const Bytes &plane : planes) {
            out.insert(out.end(), noOps, 0x80);
            const Bytes packed = packByteRun1(plane.data() + size_t(y) * rowBytes, rowBytes);
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    return out;
}
