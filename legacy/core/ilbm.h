// ILBM pictures: the bitmap header and the BODY, shared by DecodePic and by ModifyFrame's
// operation 0.
//
// BMHD (20 bytes, big-endian): 0 w u16, 2 h u16, 4 x, 6 y, 8 nPlanes, 9 masking,
// 10 compression, 11 pad, 12 transparentColor u16, 14 xAspect, 15 yAspect, 16 pageWidth,
// 18 pageHeight. BODY: for each row, each plane's row of ((w + 15) / 16) * 2 bytes, then the mask
// plane's row when masking is 1; with compression 1 each of those rows is packed on its own.
#ifndef VELLUM_CORE_ILBM_H
#define VELLUM_CORE_ILBM_H

#include <stdint.h>

#include "bitmap.h"
#include "chunks.h"

namespace vellum::core {

inline constexpr uint32_t kBmhdBytes = 20;

struct PictureHeader {
    uint32_t width;
    uint32_t height;
    uint32_t planes;      // 1 to 8
    uint32_t masking;     // 0 none, 1 mask plane, 2 transparent colour, 3 lasso
    uint32_t compression; // 0 none, 1 ByteRun1
    uint32_t rowBytes;    // bytes of one plane's row in the file
};

// The BMHD of the form, or null with kIffNoBmhd / kIffBadBmhd (shorter than 20 bytes) /
// kIffBadChunk.
const uint8_t *findBmhd(const Form &form);

// Reads and checks the BMHD at `bmhd` (20 bytes). False with kIffBadBmhd.
bool readPictureHeader(const uint8_t *bmhd, PictureHeader &out);

// Decodes a BODY into the bitmap, clipped to it. False with kIffBadByteRun1.
bool decodeBody(const PictureHeader &header, const Chunk &body, const Planes &bitmap);

} // namespace vellum::core

#endif
