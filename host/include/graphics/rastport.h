// Drawing context of a screen: the bitmap drawn into.
#ifndef GRAPHICS_RASTPORT_H
#define GRAPHICS_RASTPORT_H

#include <graphics/gfx.h>

struct Layer;

struct RastPort {
    struct Layer *Layer;
    struct BitMap *BitMap; // the bitmap drawing goes into
    UBYTE FgPen, BgPen, DrawMode;
};

#endif
