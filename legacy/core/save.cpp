// SaveBitMap and SaveClip: a bitmap, or a rectangle of it, as an ILBM file.
//
// The file: FORM ILBM with BMHD (the rectangle's size, x = y = 0, masking 0, aspect 10:11, page
// size = picture size), CMAP when a colour table is given (1 << depth entries, each 0x0RGB gun
// widened to 8 bits by x17), CAMG when flags >> 16 is not 0 (that value), BODY (ByteRun1 when
// flags bit 0 is set). The file is built in memory, written whole to a new file beside its name
// and put in the name's place only once it is on the disk, so a failure at any step leaves any
// older file of that name as it was.
#include "bitmap.h"
#include "byterun1.h"
#include "bytes.h"
#include "errors.h"
#include "ilbm.h"
#include "state.h"
#include "sys.h"
#include "vellum_core.h"
#include "writer.h"

namespace vellum::core {
namespace {

struct Rect {
    uint32_t left, top, width, height;
};

// Pixels [left, left + width) of one plane's row, shifted to start at bit 7 of byte 0, zero
// beyond `width` up to `rowBytes`.
void extractRow(const uint8_t *row, uint32_t bytesPerRow, uint32_t left, uint32_t width, uint8_t *to,
                uint32_t rowBytes) {
    const uint32_t first = left >> 3, shift = left & 7;
    const uint32_t used = (width + 7) / 8;
    for (uint32_t i = 0; i < used; ++i) {
        const uint32_t at = first + i;
        const uint32_t high = at < bytesPerRow ? row[at] : 0;
        const uint32_t low = at + 1 < bytesPerRow ? row[at + 1] : 0;
        to[i] = uint8_t(shift ? (high << shift | low >> (8 - shift)) : high);
    }
    if (width & 7) to[used - 1] &= uint8_t(0xFF00u >> (width & 7));
    fillBytes(to + used, 0, rowBytes - used);
}

int32_t writeChunk(Writer &w, uint32_t id, const uint8_t *data, uint32_t length) {
    int32_t r = pushChunk(w, 0, id);
    if (r == kIffOk) r = writeBytes(w, data, length);
    if (r == kIffOk) r = popChunk(w);
    return r;
}

int32_t writeHeader(Writer &w, const Rect &r, uint32_t depth, uint32_t flags) {
    uint8_t bmhd[kBmhdBytes] = {};
    writeBe16(bmhd, r.width);
    writeBe16(bmhd + 2, r.height);
    bmhd[8] = uint8_t(depth);
    bmhd[10] = uint8_t(flags & 1);
    bmhd[14] = 10;
    bmhd[15] = 11;
    writeBe16(bmhd + 16, r.width);
    writeBe16(bmhd + 18, r.height);
    return writeChunk(w, kIdBmhd, bmhd, kBmhdBytes);
}

// Six planes of extra half-brite show 32 registers and their halves, so the CMAP holds just the
// 32: a reader that halves them itself and one that takes a CMAP's entries as given then show the
// same picture (with 64, the second would show the caller's entries 32-63 instead).
int32_t writeColours(Writer &w, const uint16_t *colorTable, uint32_t depth, uint32_t modes) {
    uint8_t cmap[3 * 256];
    const bool halfbrite = depth == 6 && (modes & kExtraHalfbrite) && !(modes & kHam);
    const uint32_t count = halfbrite ? 32 : 1u << depth;
    const uint8_t *table = reinterpret_cast<const uint8_t *>(colorTable);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t rgb = readBe16(table + 2 * i);
        cmap[3 * i] = uint8_t(((rgb >> 8) & 15) * 17);
        cmap[3 * i + 1] = uint8_t(((rgb >> 4) & 15) * 17);
        cmap[3 * i + 2] = uint8_t((rgb & 15) * 17);
    }
    return writeChunk(w, kIdCmap, cmap, 3 * count);
}

int32_t writeBody(Writer &w, const Planes &b, const Rect &r, bool packed, uint8_t *row, uint8_t *packedRow) {
    const uint32_t rowBytes = (r.width + 15) / 16 * 2;
    int32_t result = pushChunk(w, 0, kIdBody);
    for (uint32_t y = 0; y < r.height && result == kIffOk; ++y) {
        for (uint32_t p = 0; p < b.depth && result == kIffOk; ++p) {
            if (b.plane[p])
                extractRow(b.plane[p] + (r.top + y) * b.bytesPerRow, b.bytesPerRow, r.left, r.width, row, rowBytes);
            else fillBytes(row, 0, rowBytes);
            if (packed) {
                const uint32_t n = packByteRun1(row, rowBytes, packedRow, packedBound(rowBytes));
                result = writeBytes(w, packedRow, n);
            } else {
                result = writeBytes(w, row, rowBytes);
            }
        }
    }
    if (result == kIffOk) result = popChunk(w);
    return result;
}

int32_t save(const char *name, const void *bitmap, const uint16_t *colorTable, uint32_t flags, int64_t left,
             int64_t top, int64_t width, int64_t height) {
    Planes b;
    if (!name) return fail(kIffNoFile);
    if (!readBitMap(bitmap, b)) return kIffBadBitMap;
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > int64_t(b.bytesPerRow) * 8 ||
        top + height > int64_t(b.rows) || width > 0xFFFF)
        return fail(kIffBadArgument);
    const Rect r{uint32_t(left), uint32_t(top), uint32_t(width), uint32_t(height)};
    const uint32_t rowBytes = (r.width + 15) / 16 * 2;
    const bool packed = (flags & 1) != 0;
    // Without packing the size is known now; with it the writer's cap still applies.
    if (!packed && uint64_t(rowBytes) * r.height * b.depth + 1024 > kMaxImageBytes) return fail(kIffTooBig);

    uint8_t *row = static_cast<uint8_t *>(sys::alloc(rowBytes + packedBound(rowBytes)));
    if (!row) return fail(kIffNoMemory);
    Writer *w = openWriter(nullptr);
    if (!w) {
        sys::free(row);
        return g_lastError;
    }
    int32_t result = pushChunk(*w, kIdIlbm, kIdForm);
    if (result == kIffOk) result = writeHeader(*w, r, b.depth, flags);
    if (result == kIffOk && colorTable) result = writeColours(*w, colorTable, b.depth, flags >> 16);
    if (result == kIffOk && (flags >> 16)) {
        uint8_t camg[4];
        writeBe32(camg, flags >> 16);
        result = writeChunk(*w, kIdCamg, camg, 4);
    }
    if (result == kIffOk) result = writeBody(*w, b, r, packed, row, row + rowBytes);
    if (result == kIffOk) result = popChunk(*w);
    sys::free(row);
    if (result != kIffOk) {
        abandonWriter(w);
        return result;
    }
    return finishWriter(w, name);
}

} // namespace
} // namespace vellum::core

namespace vellum {

int32_t SaveBitMap(const char *name, void *bitmap, const uint16_t *colorTable, uint32_t flags) {
    if (!bitmap) return core::refuseZero(kIffBadBitMap);
    const uint8_t *record = static_cast<const uint8_t *>(bitmap);
    const int64_t width = int64_t(core::readBe16(record)) * 8, height = core::readBe16(record + 2);
    return core::save(name, bitmap, colorTable, flags, 0, 0, width, height) == kIffOk ? 1 : 0;
}

int32_t SaveClip(const char *name, void *bitmap, const uint16_t *colorTable, uint32_t flags, int32_t left, int32_t top,
                 int32_t width, int32_t height) {
    return core::save(name, bitmap, colorTable, flags, left, top, width, height) == kIffOk ? 1 : 0;
}

} // namespace vellum
