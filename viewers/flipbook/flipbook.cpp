// flipbook: plays an ANIM on two screens that take turns on display, each picture held for
// `delay` vertical blanks, until the left mouse button is held down.
#include "viewer.h"

#include <hardware/cia.h>
#include <proto/exec.h>

#include <stdio.h>

LONG delay;

namespace {

void TakeDelay(char **argv) { delay = TextToLong(argv[2]); }

// A big-endian 32-bit word of the file image.
ULONG ReadLong(const UBYTE *bytes) {
    return ((ULONG)bytes[0] << 24) | ((ULONG)bytes[1] << 16) | ((ULONG)bytes[2] << 8) | (ULONG)bytes[3];
}

// The ANIM's bounds in the image: a form position holds a frame only inside them.
struct Anim {
    UBYTE *image;
    IPTR end; // address of the first byte behind the outer FORM
};

bool Inside(const struct Anim *anim, const UBYTE *position) {
    IPTR at = (IPTR)position;
    return position && at >= (IPTR)anim->image + 12 && at <= anim->end && anim->end - at >= 4;
}

bool HoldsFrame(const struct Anim *anim, const UBYTE *position) {
    return Inside(anim, position) && ReadLong(position) == ID_FORM;
}

UBYTE *NextFrame(UBYTE *position) { return (UBYTE *)IVellum->VELL_FindChunk(IVellum, position, 0); }

bool ButtonDown(void) { return (*(volatile UBYTE *)CIAA_PRA_ADDRESS & CIAF_GAMEPORT0) == 0; }

void WaitFrames(void) {
    for (LONG i = 0; i < delay; ++i) IGraphics->WaitTOF(IGraphics);
}

void Show(struct Screen *screen) {
    IIntuition->ScreenToFront(IIntuition, screen);
    WaitFrames();
}

// From the third frame on, over and over: each frame goes into the screen behind, which then
// comes to front. Returns with the screen on display and the one behind in `shown` / `behind`.
void Loop(const struct Anim *anim, UBYTE *restart, struct Screen **shown, struct Screen **behind) {
    if (!HoldsFrame(anim, restart)) {
        // Nothing to play after the second picture: hold it until the button, a read per blank.
        while (!ButtonDown()) IGraphics->WaitTOF(IGraphics);
        return;
    }
    UBYTE *position = restart;
    for (;;) {
        if (!HoldsFrame(anim, position)) position = restart;
        if (ButtonDown()) return;
        if (!IVellum->VELL_ModifyFrame(IVellum, position, &(*behind)->BitMap)) {
            puts("Can't decode frame.");
            return;
        }
        struct Screen *written = *behind;
        *behind = *shown;
        *shown = written;
        Show(*shown);
        position = NextFrame(position);
    }
}

// Both screens are open: centre and colour them, show the first two pictures, then loop. Closes
// the screens, the one behind first.
void Play(const struct Anim *anim, UBYTE *first, struct Screen *screen1, struct Screen *screen2) {
    SetOverscan(screen1);
    SetOverscan(screen2);
    UWORD colorTable[256];
    struct Screen *const screens[2] = {screen1, screen2};
    LoadPalette(first, colorTable, screens, 2);

    // Until the loop runs, screen 2 is the one closed first, whichever is on display.
    struct Screen *shown = screen1, *behind = screen2;
    if (!IVellum->VELL_DecodePic(IVellum, first, &screen1->BitMap)) {
        puts("Can't decode picture");
    } else {
        IVellum->VELL_DecodePic(IVellum, first, &screen2->BitMap);
        Show(screen2);
        UBYTE *second = NextFrame(first);
        if (!Inside(anim, second) || !IVellum->VELL_ModifyFrame(IVellum, second, &screen1->BitMap)) {
            puts("Can't decode frame 1");
        } else {
            Show(screen1);
            Loop(anim, NextFrame(second), &shown, &behind);
        }
    }
    IIntuition->CloseScreen(IIntuition, behind);
    IIntuition->CloseScreen(IIntuition, shown);
}

void PlayImage(UBYTE *image) {
    if (ReadLong(image + 8) != ID_ANIM) {
        puts("Not an ANIM file.");
        return;
    }
    struct Anim anim = {image, (IPTR)image + 8 + ReadLong(image + 4)};
    UBYTE *first = image + 12;
    struct BitMapHeader *header = Inside(&anim, first) ? IVellum->VELL_GetBMHD(IVellum, first) : NULL;
    if (!header) {
        puts("This file has no bitmap header.");
        return;
    }
    struct NewScreen newScreen;
    DescribeScreen(&newScreen, first, header, CUSTOMSCREEN | SCREENBEHIND | SCREENQUIET);
    struct Screen *screen1 = IIntuition->OpenScreen(IIntuition, &newScreen);
    if (!screen1) {
        puts("Can't open 1st screen.");
        return;
    }
    struct Screen *screen2 = IIntuition->OpenScreen(IIntuition, &newScreen);
    if (!screen2) {
        puts("Can't open 2nd screen.");
        IIntuition->CloseScreen(IIntuition, screen1);
        return;
    }
    Play(&anim, first, screen1, screen2);
}

} // namespace

void DisplayANIM(CONST_STRPTR fileName) {
    UBYTE *image = (UBYTE *)IVellum->VELL_OpenIFF(IVellum, fileName, VELL_MODE_READ);
    if (!image) {
        printf("Can't open file '%s'\n", fileName);
        return;
    }
    PlayImage(image);
    IVellum->VELL_CloseIFF(IVellum, image);
}

static const struct ViewerFrame FlipbookFrame = {
    "flipbook", 3, "Usage: %s filename <delaytime>\n", TakeDelay, DisplayANIM,
};

int main(int argc, char **argv) { return ViewerMain(argc, argv, &FlipbookFrame); }
