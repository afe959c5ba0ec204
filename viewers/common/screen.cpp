// The screen for a picture: its description, its centring and its colours.
#include "viewer.h"

#include <string.h>

void DescribeScreen(struct NewScreen *newScreen, APTR form, const struct BitMapHeader *header, UWORD type) {
    memset(newScreen, 0, sizeof *newScreen);
    newScreen->Type = type;
    newScreen->Width = (WORD)(UWORD)header->w;
    newScreen->Height = (WORD)(UWORD)header->h;
    newScreen->Depth = (WORD)(UWORD)header->nPlanes;
    newScreen->ViewModes = (UWORD)IVellum->VELL_GetViewModes(IVellum, form);
}

// All values are 16-bit: differences keep their low 16 bits, a halving is an arithmetic shift.
// A low-resolution screen is measured against half the normal columns, a high-resolution one
// against all of them; an interlaced one against twice the normal rows. At most 32 rows of
// shift. A HAM screen must stay 96 or more right of the view's left edge, so its shift is only
// ever lowered, below 0 if need be.
void SetOverscan(struct Screen *screen) {
    UWORD modes = screen->ViewPort.Modes;
    WORD halfColumns = (WORD)((UWORD)GfxBase->NormalDisplayColumns >> 1);
    WORD rows = (WORD)GfxBase->NormalDisplayRows;
    if (rows > 300) rows = (WORD)(rows >> 1);

    WORD h = (WORD)(screen->Width - halfColumns);
    if (modes & HIRES) h = (WORD)(h - halfColumns);
    WORD v = (WORD)(screen->Height - rows);
    if (modes & LACE) v = (WORD)(v - rows);

    h = (WORD)(h >> 1);
    if (h < 0) h = 0;
    v = (WORD)(v >> 1);
    if (v < 0) v = 0;
    if (v > 32) v = 32;

    if (modes & HAM) {
        LONG viewOffset = GfxBase->ActiView->DxOffset;
        if (viewOffset - h <= 95) h = (WORD)(viewOffset - 96);
    }

    screen->ViewPort.DxOffset = (WORD)-h;
    screen->ViewPort.DyOffset = (WORD)-v;
    IIntuition->MakeScreen(IIntuition, screen);
    IIntuition->RethinkDisplay(IIntuition);
}

// A count below 0 loads no colour: the table is never read past what the library wrote.
void LoadPalette(APTR form, UWORD *colorTable, struct Screen *const *screens, int screenCount) {
    LONG count = IVellum->VELL_GetColorTab(IVellum, form, colorTable);
    if (count > 32) count = 32;
    if (count < 0) count = 0;
    for (int i = 0; i < screenCount; ++i)
        IGraphics->LoadRGB4(IGraphics, &screens[i]->ViewPort, colorTable, (WORD)count);
}
