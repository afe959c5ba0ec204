// Pictures: the bitmap header and the picture data of the three forms DecodePic reads; whole
// ANIM frames (ModifyFrame's operation 0) are decoded the same way.
//
// BMHD (20 bytes, big-endian): 0 w u16, 2 h u16, 4 x, 6 y, 8 nPlanes, 9 masking,
// 10 compression, 11 pad, 12 transparentColor u16, 14 xAspect, 15 yAspect, 16 pageWidth,
// 18 pageHeight.
//   ILBM BODY: for each row, each plane's row of ((w + 15) / 16) * 2 bytes, then the mask
//     plane's row when masking is 1; with compression 1 each of those rows is packed on its own.
//   PBM BODY (chunky): for each row, one byte per pixel, its colour index, padded to an even
//     length; with compression 1 each padded row is packed on its own. No mask plane.
//   ACBM ABIT (contiguous): plane 0 whole, every row of ((w + 15) / 16) * 2 bytes, then plane 1,
//     and so on; never packed. A mask plane, with masking 1, comes last and is not read.
#ifndef VELLUM_CORE_ILBM_H
#define VELLUM_CORE_ILBM_H

#include <stdint.h>

#include "bitmap.h"
#include "chunks.h"

namespace vellum::core {

inline constexpr uint32_t kBmhdBytes = 20;

// Display mode bits of CAMG that say how the pens become colours.
inline constexpr uint32_t kHam = 0x0800;
inline constexpr uint32_t kExtraHalfbrite = 0x0080;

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

// Decodes the picture of a FORM ILBM, PBM or ACBM into the bitmap, clipped to it: DecodePic, and
// the whole frames of an ANIM. `bmhd` is the picture's BMHD (20 bytes), or null for the form's
// own. Any other form type is refused with kIffNotPicture before a chunk is read; then the
// BMHD's errors (kIffBadBmhd also for a PBM with a mask plane and a packed ACBM), kIffNoBody
// (an ACBM's ABIT), kIffBadBitMap and the decoders' errors.
bool decodePicture(const Form &form, const uint8_t *bmhd, const void *bitmap);

// Decodes an ILBM BODY into the bitmap, clipped to it. False with kIffBadByteRun1.
bool decodeBody(const PictureHeader &header, const Chunk &body, const Planes &bitmap);

// Decodes a PBM BODY: bit k of each pixel into plane k, for every plane the bitmap has; clipped
// to it. False with kIffBadByteRun1, kIffNoMemory.
bool decodeChunkyBody(const PictureHeader &header, const Chunk &body, const Planes &bitmap);

// Copies an ACBM's ABIT planes into the bitmap, clipped to it; planes the picture lacks are
// cleared. False with kIffBadByteRun1 when the ABIT is shorter than the picture.
bool decodeContiguousPlanes(const PictureHeader &header, const Chunk &abit, const Planes &bitmap);

} // namespace vellum::core

#endif
