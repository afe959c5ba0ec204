// Screens and their descriptions.
#ifndef INTUITION_SCREENS_H
#define INTUITION_SCREENS_H

#include <exec/types.h>
#include <graphics/gfx.h>
#include <graphics/rastport.h>
#include <graphics/view.h>

struct TextAttr;
struct Gadget;
struct Window;

// NewScreen.Type
#define CUSTOMSCREEN 0x000F
#define SCREENTYPE 0x000F
#define SCREENBEHIND 0x0080 // open behind all other screens
#define SCREENQUIET 0x0100  // draw no title bar
#define CUSTOMBITMAP 0x0040

struct NewScreen {
    WORD LeftEdge, TopEdge, Width, Height, Depth;
    UBYTE DetailPen, BlockPen;
    UWORD ViewModes;
    UWORD Type;
    struct TextAttr *Font;
    UBYTE *DefaultTitle;
    struct Gadget *Gadgets;
    struct BitMap *CustomBitMap;
};

struct Screen {
    struct Screen *NextScreen; // the screen behind this one
    struct Window *FirstWindow;
    WORD LeftEdge, TopEdge;
    WORD Width, Height;
    WORD MouseY, MouseX;
    UWORD Flags; // the NewScreen type bits
    UBYTE *Title;
    UBYTE *DefaultTitle;
    struct ViewPort ViewPort; // how the screen shows
    struct RastPort RastPort; // drawing into the screen; its BitMap is a record of its own
    struct BitMap BitMap;     // the screen's planes
};

#endif
