// graphics.library and intuition.library: their base records and "main" interfaces (version 1),
// whose slots drive the display hardware and write the trace.
#ifndef HOST_DISPLAY_LIBRARIES_H
#define HOST_DISPLAY_LIBRARIES_H

#include "host/display/hardware.h"

#include <graphics/gfxbase.h>
#include <interfaces/graphics.h>
#include <interfaces/intuition.h>

namespace host {
class Exec;
}

namespace host::display {

inline constexpr UWORD kLibraryVersion = 50;

// The records behind the graphics base: the slot routines find the hardware from the base.
struct GraphicsLibrary {
    struct GfxBase base; // first: what OpenLibrary hands out
    Hardware *hardware;
    struct View view; // GfxBase->ActiView
    struct GraphicsIFace iface;
};

struct IntuitionLibrary {
    struct Library base;
    Hardware *hardware;
    struct IntuitionIFace iface;
};

// Fills both libraries' records for `hardware`: the normal display from `columns` and `rows`,
// the active view's DxOffset from `viewDx`.
void makeGraphics(GraphicsLibrary &lib, Hardware &hardware, unsigned columns, unsigned rows, int viewDx);
void makeIntuition(IntuitionLibrary &lib, Hardware &hardware);

// Makes both known to exec.
void addLibraries(Exec &exec, GraphicsLibrary &graphics, IntuitionLibrary &intuition);

} // namespace host::display

#endif
