// stillview: shows one ILBM picture on a screen of its own until Ctrl-C.
#include "viewer.h"

#include <dos/dos.h>
#include <proto/exec.h>

#include <stdio.h>

namespace {

// The screen is open, centred and coloured: decode into the bitmap its drawing goes to, show it
// and sleep until the user breaks.
void ShowPicture(APTR iff, struct Screen *screen) {
    SetOverscan(screen);
    UWORD colorTable[256];
    LoadPalette(iff, colorTable, &screen, 1);
    puts("Press Ctrl-C to quit.");
    if (IVellum->VELL_DecodePic(IVellum, iff, screen->RastPort.BitMap)) {
        IIntuition->ScreenToFront(IIntuition, screen);
        IExec->Wait(IExec, SIGBREAKF_CTRL_C);
    } else {
        puts("Can't decode picture.");
    }
}

} // namespace

void DisplayILBM(CONST_STRPTR fileName) {
    APTR iff = IVellum->VELL_OpenIFF(IVellum, fileName, VELL_MODE_READ);
    if (!iff) {
        printf("Can't open file '%s'\n", fileName);
        return;
    }
    struct BitMapHeader *header = IVellum->VELL_GetBMHD(IVellum, iff);
    if (!header) {
        puts("This file has no bitmap header.");
    } else {
        struct NewScreen newScreen;
        DescribeScreen(&newScreen, iff, header, CUSTOMSCREEN);
        struct Screen *screen = IIntuition->OpenScreen(IIntuition, &newScreen);
        if (!screen) {
            puts("Can't open screen.");
        } else {
            ShowPicture(iff, screen);
            IIntuition->CloseScreen(IIntuition, screen);
        }
    }
    IVellum->VELL_CloseIFF(IVellum, iff);
}

static const struct ViewerFrame StillviewFrame = {
    "stillview", 2, "Usage: %s <filename>\n", NULL, DisplayILBM,
};

int main(int argc, char **argv) { return ViewerMain(argc, argv, &StillviewFrame); }
