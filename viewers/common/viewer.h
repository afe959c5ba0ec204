// What both viewers share: the program frame, the screen for a picture, its centring and colours.
#ifndef VIEWERS_COMMON_VIEWER_H
#define VIEWERS_COMMON_VIEWER_H

#include <exec/types.h>
#include <graphics/gfxbase.h>
#include <interfaces/graphics.h>
#include <interfaces/intuition.h>
#include <interfaces/vellum.h>
#include <intuition/screens.h>
#include <libraries/vellum.h>

// Filled by main before the display routine runs.
extern struct GfxBase *GfxBase;
extern struct Library *IntuitionBase;
extern struct Library *VellumBase;
extern struct GraphicsIFace *IGraphics;
extern struct IntuitionIFace *IIntuition;
extern struct VellumIFace *IVellum;

// How one program's frame differs from the other's.
struct ViewerFrame {
    CONST_STRPTR name;                  // shown in the usage line when there is no argument vector
    int argumentCount;                  // program name included
    CONST_STRPTR usage;                 // printf format; %s is the program name
    void (*takeArguments)(char **argv); // before the libraries are opened; may be null
    void (*display)(CONST_STRPTR fileName);
};

// The whole run of a viewer: command line, libraries, display routine, error value, release.
int ViewerMain(int argc, char **argv, const struct ViewerFrame *frame);

// The screen description for a picture: size and depth from its header, display modes from the
// library, the caller's screen type.
void DescribeScreen(struct NewScreen *newScreen, APTR form, const struct BitMapHeader *header, UWORD type);

// Shifts the screen so that a picture larger than the normal display shows centred on it.
void SetOverscan(struct Screen *screen);

// Reads the picture's colours into `colorTable` (room for 256) and loads at most 32 of them into
// each of the screens.
void LoadPalette(APTR form, UWORD *colorTable, struct Screen *const *screens, int screenCount);

// Like atoi, but defined for every text: leading blanks, a sign, then digits up to the first
// other character; no digits give 0, and a number beyond 32 bits stops at the nearest limit.
LONG TextToLong(CONST_STRPTR text);

#endif
