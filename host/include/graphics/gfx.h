// Bitmaps: the planes of a picture.
#ifndef GRAPHICS_GFX_H
#define GRAPHICS_GFX_H

#include <exec/types.h>

// Shared with 68k code, so big-endian on every host: 40 bytes, planes as 32-bit addresses.
struct BitMap {
    BE_UWORD BytesPerRow; // bytes in one row of one plane (even)
    BE_UWORD Rows;        // rows in each plane
    UBYTE Flags;
    UBYTE Depth; // planes in use, 1 to 8
    BE_UWORD pad;
    BE_ULONG Planes[8]; // address of each plane; 0 past Depth
};
static_assert(sizeof(struct BitMap) == 40, "BitMap is the 68k layout");

#endif
