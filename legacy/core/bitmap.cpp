/*
 * Fills all eight plane slots from the caller's record, so a decoder may index past the depth and
 * find null.
 */
#include "bitmap.h"

#include "bytes.h"
#include "errors.h"
#include "state.h"

namespace vellum::core {

bool readBitMap(const void *bitmap, Planes &out) {
    if (!bitmap) return refuse(kIffBadBitMap);
    const uint8_t *record = static_cast<const uint8_t *>(bitmap);
    out.bytesPerRow = readBe16(record);
    out.rows = readBe16(record + 2);
    out.depth = record[5];
    // The sizes are already stored here, so a refusal leaves out partly filled.
    if (out.bytesPerRow == 0 || out.rows == 0 || out.depth == 0 || out.depth > 8) return refuse(kIffBadBitMap);
    for (uint32_t p = 0; p < 8; ++p)
        out.plane[p] = p < out.depth ? addressToPointer(readBe32(record + 8 + 4 * p)) : nullptr;
    return true;
}

} // namespace vellum::core
