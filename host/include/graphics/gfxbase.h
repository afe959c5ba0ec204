// The graphics library's base, with the display defaults.
#ifndef GRAPHICS_GFXBASE_H
#define GRAPHICS_GFXBASE_H

#include <exec/libraries.h>
#include <graphics/view.h>

struct GfxBase {
    struct Library LibNode;
    struct View *ActiView;      // the view now shown
    UWORD NormalDisplayRows;    // height of the normal display
    UWORD NormalDisplayColumns; // width of the normal display, in high-resolution pixels
    UWORD DisplayFlags;
};

#endif
