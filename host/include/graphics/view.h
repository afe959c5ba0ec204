// Views and viewports: where screens show on the display.
#ifndef GRAPHICS_VIEW_H
#define GRAPHICS_VIEW_H

#include <exec/types.h>

// Display modes of a ViewPort or a NewScreen.
#define HIRES 0x8000
#define LACE 0x0004
#define HAM 0x0800
#define EXTRA_HALFBRITE 0x0080
#define SUPERHIRES 0x0020
#define DUALPF 0x0400

// The colour registers of one viewport, each 0x0RGB (host byte order).
struct ColorMap {
    UWORD Count; // registers that exist
    UWORD ColorTable[256];
};

struct ViewPort {
    struct ViewPort *Next;     // next viewport of the view
    struct ColorMap *ColorMap; // its colour registers
    WORD DWidth, DHeight;      // size shown
    WORD DxOffset, DyOffset;   // position on the display, relative to the view
    UWORD Modes;               // display modes
};

struct View {
    struct ViewPort *ViewPort; // first viewport
    WORD DyOffset, DxOffset;   // where the view starts on the monitor
    UWORD Modes;
};

#endif
