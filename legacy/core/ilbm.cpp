// GetBMHD, GetViewModes, GetColorTab and DecodePic.
#include "ilbm.h"

#include "byterun1.h"
#include "bytes.h"
#include "errors.h"
#include "state.h"
#include "vellum_core.h"

namespace vellum::core {
namespace {

// Display mode bits that a screen can use (with kHam and kExtraHalfbrite, ilbm.h); CAMG's other
// bits (monitor identifiers in the top half, EXTENDED_MODE, SPRITES, VP_HIDE, the genlock bits)
// describe no picture.
constexpr uint32_t kHires = 0x8000;
constexpr uint32_t kDualPlayfield = 0x0400;
constexpr uint32_t kPlayfieldBFirst = 0x0040;
constexpr uint32_t kSuperHires = 0x0020;
constexpr uint32_t kLace = 0x0004;
constexpr uint32_t kModeBits = kHires | kHam | kDualPlayfield | kExtraHalfbrite | kPlayfieldBFirst | kSuperHires |
                               kLace;

uint32_t colourCount(const Form &form) {
    Chunk cmap;
    return findInForm(form, kIdCmap, cmap) ? cmap.length / 3 : 0;
}

// Modes for a picture without CAMG, from its size and depth: 640 pixels wide or more is high
// resolution, 400 rows or more interlaced; six planes at low resolution can only be HAM (up to
// 16 colours in the CMAP) or extra-half-brite (more) on the machine that ILBM and ACBM pictures
// come from. A PBM's pixels are colour indices as they stand: it has no such guess.
uint32_t modesFromHeader(const Form &form, const uint8_t *bmhd) {
    const uint32_t width = readBe16(bmhd), height = readBe16(bmhd + 2), planes = bmhd[8];
    uint32_t modes = 0;
    if (width >= 640) modes |= kHires;
    if (height >= 400) modes |= kLace;
    if (planes == 6 && !(modes & kHires) && form.type != kIdPbm)
        modes |= colourCount(form) <= 16 ? kHam : kExtraHalfbrite;
    return modes;
}

} // namespace

const uint8_t *findBmhd(const Form &form) {
    Chunk c;
    if (!requireInForm(form, kIdBmhd, kIffNoBmhd, c)) return nullptr;
    if (c.length < kBmhdBytes) return refuseNull(kIffBadBmhd);
    return c.data;
}

bool readPictureHeader(const uint8_t *bmhd, PictureHeader &out) {
    out.width = readBe16(bmhd);
    out.height = readBe16(bmhd + 2);
    out.planes = bmhd[8];
    out.masking = bmhd[9];
    out.compression = bmhd[10];
    out.rowBytes = (out.width + 15) / 16 * 2;
    if (out.width == 0 || out.height == 0 || out.planes == 0 || out.planes > 8 || out.masking > 3 ||
        out.compression > 1)
        return refuse(kIffBadBmhd);
    return true;
}

bool decodePicture(const Form &form, const uint8_t *bmhd, const void *bitmap) {
    const bool chunky = form.type == kIdPbm, contiguous = form.type == kIdAcbm;
    if (!chunky && !contiguous && form.type != kIdIlbm) return refuse(kIffNotPicture);
    PictureHeader header;
    if (!bmhd) bmhd = findBmhd(form);
    if (!bmhd || !readPictureHeader(bmhd, header)) return false;
    // A PBM row has no room for a mask plane; an ACBM is never packed.
    if ((chunky && header.masking == 1) || (contiguous && header.compression != 0)) return refuse(kIffBadBmhd);
    Chunk data;
    Planes planes;
    if (!requireInForm(form, contiguous ? kIdAbit : kIdBody, kIffNoBody, data)) return false;
    if (!readBitMap(bitmap, planes)) return false;
    if (chunky) return decodeChunkyBody(header, data, planes);
    if (contiguous) return decodeContiguousPlanes(header, data, planes);
    return decodeBody(header, data, planes);
}

namespace {

// Planes the picture does not have are cleared, so every pixel is the picture's index.
void clearMissingPlanes(const PictureHeader &header, const Planes &bitmap, uint32_t rowOffset, uint32_t keep) {
    for (uint32_t plane = header.planes; plane < bitmap.depth; ++plane)
        if (bitmap.plane[plane]) fillBytes(bitmap.plane[plane] + rowOffset, 0, keep);
}

// Whether every plane the rows go to lies apart from the packed data.
bool planesApart(const Planes &bitmap, uint32_t planes, uint32_t rows, uint32_t keep, const uint8_t *p,
                 const uint8_t *end) {
    const uint32_t span = (rows - 1) * bitmap.bytesPerRow + keep;
    for (uint32_t plane = 0; plane < planes; ++plane)
        if (bitmap.plane[plane] && !apart(bitmap.plane[plane], span, p, end)) return false;
    return true;
}

// Rows in their own loop, with only what it needs kept: in the 68k build each value that does not
// fit in a register costs a load or store per row. What lets a row go to the back-end's own loop
// is found once: only the data left is checked per row.
bool unpackBody(const PictureHeader &header, const uint8_t *p, const uint8_t *end, const Planes &bitmap, uint32_t rows,
                uint32_t keep) {
    const uint32_t length = header.rowBytes, planes = header.planes, mask = header.masking == 1 ? 1 : 0;
    const bool ownLoop = keep == length && ownLoopTakes(length) && planesApart(bitmap, planes, rows, keep, p, end);
    const uintptr_t roomyUntil = ownLoop && roomFor(p, end, length) ? reinterpret_cast<uintptr_t>(end - 2 * length) : 0;
    uint32_t rowOffset = 0;
    for (uint32_t y = 0; y < rows; ++y, rowOffset += bitmap.bytesPerRow) {
        for (uint32_t plane = 0; plane < planes; ++plane) {
            uint8_t *to = bitmap.plane[plane];
            if (!to) {
                if (!unpackCheckedByteRun1(p, end, nullptr, length, 0)) return false;
                continue;
            }
            if (reinterpret_cast<uintptr_t>(p) <= roomyUntil && sys::unpackRow(p, to + rowOffset, length)) continue;
            // Read again, not kept: in the 68k build keeping it for this rare path costs a store per row.
            to = *static_cast<uint8_t *const volatile *>(&bitmap.plane[plane]);
            if (!unpackCheckedByteRun1(p, end, to + rowOffset, length, keep)) return false;
        }
        if (mask && !unpackCheckedByteRun1(p, end, nullptr, length, 0)) return false;
        if (planes < bitmap.depth) clearMissingPlanes(header, bitmap, rowOffset, keep);
    }
    return true;
}

} // namespace

bool decodeBody(const PictureHeader &header, const Chunk &body, const Planes &bitmap) {
    const uint32_t filePlanes = header.planes + (header.masking == 1 ? 1 : 0);
    const uint32_t rows = minU32(header.height, bitmap.rows);
    const uint32_t keep = minU32(header.rowBytes, bitmap.bytesPerRow);
    const uint8_t *p = body.data;
    const uint8_t *end = body.data + body.length;
    if (header.compression != 0) {
        if (!unpackBody(header, p, end, bitmap, rows, keep)) return refuse(kIffBadByteRun1);
        return true;
    }
    for (uint32_t y = 0; y < rows; ++y) {
        const uint32_t rowOffset = y * bitmap.bytesPerRow;
        for (uint32_t plane = 0; plane < filePlanes; ++plane) {
            uint8_t *to = plane < header.planes && bitmap.plane[plane] ? bitmap.plane[plane] + rowOffset : nullptr;
            if (bytesLeft(p, end) < header.rowBytes) return refuse(kIffBadByteRun1);
            if (to) copyBytes(to, p, keep);
            p += header.rowBytes;
        }
        clearMissingPlanes(header, bitmap, rowOffset, keep);
    }
    return true;
}

} // namespace vellum::core

namespace vellum {

using namespace core;

void *GetBMHD(void *position) {
    Form form;
    if (!openForm(position, form)) return nullptr;
    return const_cast<uint8_t *>(findBmhd(form));
}

uint32_t GetViewModes(void *position) {
    Form form;
    if (!openForm(position, form)) return 0;
    Chunk camg;
    bool broken = false;
    if (findInForm(form, kIdCamg, camg, &broken)) {
        if (camg.length >= 4) return readBe32(camg.data) & kModeBits;
        fail(kIffBadCamg);
    } else if (broken) {
        return 0;
    }
    const uint8_t *bmhd = findBmhd(form);
    return bmhd ? modesFromHeader(form, bmhd) : 0;
}

int32_t GetColorTab(void *position, uint16_t *colorTable) {
    if (!colorTable) return refuseZero(kIffBadArgument);
    Form form;
    if (!openForm(position, form)) return 0;
    Chunk cmap;
    if (!findInForm(form, kIdCmap, cmap)) return 0;
    const uint32_t count = minU32(cmap.length / 3, 256);
    uint8_t *to = reinterpret_cast<uint8_t *>(colorTable);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *rgb = cmap.data + 3 * i;
        writeBe16(to + 2 * i, uint32_t(rgb[0] >> 4) << 8 | uint32_t(rgb[1] >> 4) << 4 | rgb[2] >> 4);
    }
    return int32_t(count);
}

int32_t DecodePic(void *position, void *bitmap) {
    Form form;
    if (!openForm(position, form)) return 0;
    return decodePicture(form, nullptr, bitmap) ? 1 : 0;
}

} // namespace vellum
