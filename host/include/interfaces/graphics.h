// The graphics "main" interface.
#ifndef INTERFACES_GRAPHICS_H
#define INTERFACES_GRAPHICS_H

#include <exec/interfaces.h>
#include <graphics/view.h>

struct GraphicsIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct GraphicsIFace *Self);
    ULONG (*Release)(struct GraphicsIFace *Self);
    void (*Expunge)(struct GraphicsIFace *Self);
    struct Interface *(*Clone)(struct GraphicsIFace *Self);
    // Loads colour registers 0 to count-1 from 0x0RGB entries, stored big-endian.
    void (*LoadRGB4)(struct GraphicsIFace *Self, struct ViewPort *vp, const UWORD *colors, WORD count);
    // Returns at the next vertical blank.
    void (*WaitTOF)(struct GraphicsIFace *Self);
};

#endif
