// The BitMap record that callers pass: 40 bytes, big-endian on every host.
//
//   0 BytesPerRow u16   2 Rows u16   4 Flags u8   5 Depth u8   6 pad u16
//   8 Planes[8]: 32-bit plane addresses (0: that plane is left alone)
#ifndef VELLUM_CORE_BITMAP_H
#define VELLUM_CORE_BITMAP_H

#include <stdint.h>

namespace vellum::core {

struct Planes {
    uint8_t *plane[8]; // null past depth and where the record holds 0
    uint32_t bytesPerRow;
    uint32_t rows;
    uint32_t depth; // 1 to 8
};

// Reads and checks the record. False with kIffBadBitMap when it is null, or its depth is 0 or
// above 8, or it has no rows or no bytes per row.
bool readBitMap(const void *bitmap, Planes &out);

} // namespace vellum::core

#endif
