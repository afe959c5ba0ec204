// Operation J: a list of 16-bit commands, up to command 0 or the end of the data.
//   1, a wall: flag, rows, groups. Each group is a 16-bit offset, then rows * planes bytes (row
//      by row, every plane's byte within the row), then a pad byte when that count is odd.
//   2, a pile: flag, rows, bytes, groups. Each group is an offset, then rows * planes * bytes
//      bytes (row, plane, byte), padded to an even count likewise.
// Flag 0 stores the bytes, 1 XORs them in. The offset is row * packed row bytes + byte column,
// the packed row being (width + 7) / 8 bytes; for pictures narrower than 320 pixels it counts in
// rows of 40 bytes of a 320-pixel screen the picture is centred on, (320 - width) / 16 bytes in
// (ffmpeg's reading). Any other command or flag is a bad delta.
#include "delta_target.h"

namespace vellum::core {
namespace {

enum : uint32_t { kEnd = 0, kWall = 1, kPile = 2 };
constexpr uint32_t kScreenWidth = 320, kScreenRowBytes = 40;

struct Place {
    uint32_t row, column;
};

// Where a group's offset points; false when it lies left of a narrow picture.
bool placeOf(const DeltaFrame &f, uint32_t offset, Place &at) {
    uint32_t perRow = f.packedRowBytes();
    if (f.width < kScreenWidth) {
        const uint32_t left = (kScreenWidth - f.width) / 16;
        if (offset < left) return false;
        offset -= left;
        perRow = kScreenRowBytes;
    }
    at = Place{offset / perRow, offset % perRow};
    return true;
}

// Whether the bitmap holds the whole picture: every plane, row and byte column of it.
bool holdsWhole(const DeltaFrame &f) {
    const Planes &b = f.bitmap;
    if (b.rows < f.rows || b.bytesPerRow < f.rowBytes) return false;
    for (uint32_t plane = 0; plane < f.depth; ++plane)
        if (!b.plane[plane]) return false;
    return true;
}

// A group into a bitmap that holds the whole picture: no store to clip, so none to check. Most
// groups are a byte or two a plane, where the checks would cost more than the stores.
template <bool Xor>
void putWhole(const DeltaFrame &f, Place at, const uint8_t *from, uint32_t rows, uint32_t bytes) {
    const Planes &b = f.bitmap;
    uint8_t *const *planes = b.plane;
    const uint32_t stride = b.bytesPerRow, depth = f.depth;
    uint32_t rowAt = at.row * stride + at.column;
    for (uint32_t r = 0; r < rows; ++r, rowAt += stride)
        for (uint32_t plane = 0; plane < depth; ++plane) {
            uint8_t *to = planes[plane] + rowAt;
            for (uint32_t k = bytes; k > 0; --k, ++to, ++from)
                if (Xor) *to ^= *from;
                else *to = *from;
        }
}

// One command's groups: `rows` rows of `bytes` bytes from each plane.
DeltaResult applyGroups(const DeltaFrame &f, Reader &s, uint32_t rows, uint32_t bytes, bool xorInto) {
    const bool whole = holdsWhole(f);
    uint32_t groups;
    if (!s.u16(groups)) return kIffBadDelta;
    for (; groups > 0; --groups) {
        uint32_t offset;
        Place at;
        if (!s.u16(offset)) return kIffBadDelta;
        if (!placeOf(f, offset, at) || at.row >= f.rows || rows > f.rows - at.row || at.column >= f.rowBytes ||
            bytes > f.rowBytes - at.column)
            return kIffDeltaPastPicture;
        const uint32_t size = rows * f.depth * bytes; // below 2^32: rows and bytes are the picture's at most
        const uint8_t *from = s.bytes(size + (size & 1));
        if (!from) return kIffBadDelta;
        if (whole) {
            if (xorInto) putWhole<true>(f, at, from, rows, bytes);
            else putWhole<false>(f, at, from, rows, bytes);
            continue;
        }
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t plane = 0; plane < f.depth; ++plane, from += bytes)
                putBytes(f, plane, at.row + r, at.column, from, bytes, xorInto);
    }
    return kIffOk;
}

} // namespace

DeltaResult applyWallPileDelta(const DeltaFrame &f) {
    Reader s{f.data, f.end};
    uint32_t command, flag, rows, bytes = 1;
    while (s.u16(command) && command != kEnd) {
        if (command != kWall && command != kPile) return kIffBadDelta;
        if (!s.u16(flag) || !s.u16(rows) || (command == kPile && !s.u16(bytes))) return kIffBadDelta;
        if (flag > 1) return kIffBadDelta;
        if (DeltaResult error = applyGroups(f, s, rows, command == kPile ? bytes : 1, flag == 1)) return error;
    }
    return kIffOk;
}

} // namespace vellum::core
