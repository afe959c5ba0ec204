// A program on the platform's start-up that shows one screen and waits for Ctrl-C.
//
//   display_probe wait     show the screen, print "shown", Wait for Ctrl-C, print "woke 0x..."
//   display_probe sync     the same, but read one line from standard input before the Wait
//   display_probe window   the same as wait, five vertical blanks after the screen came to front
//
// The screen: 64x32 low resolution, 2 planes, 8x8 blocks coloured (bx + by) mod 4 from the
// registers 0x000 (black), 0xF00 (red), 0x0F0 (green), 0x00F (blue).
#include <dos/dos.h>
#include <graphics/gfxbase.h>
#include <interfaces/graphics.h>
#include <interfaces/intuition.h>
#include <proto/exec.h>

#include <stdio.h>
#include <string.h>

static void drawBlocks(struct Screen *screen) {
    struct BitMap *bm = screen->RastPort.BitMap;
    unsigned bytesPerRow = bm->BytesPerRow;
    for (unsigned y = 0; y < 32; ++y) {
        for (unsigned x = 0; x < 64; ++x) {
            unsigned value = (x / 8 + y / 8) % 4;
            for (unsigned k = 0; k < 2; ++k) {
                UBYTE *plane = (UBYTE *)(IPTR)(ULONG)bm->Planes[k];
                if ((value >> k) & 1) plane[y * bytesPerRow + x / 8] |= UBYTE(0x80 >> (x % 8));
            }
        }
    }
}

int main(int argc, char **argv) {
    const char *mode = argc > 1 ? argv[1] : "wait";
    struct Library *gfxBase = IExec->OpenLibrary(IExec, "graphics.library", 0);
    struct Library *intuitionBase = IExec->OpenLibrary(IExec, "intuition.library", 0);
    if (!gfxBase || !intuitionBase) {
        puts("no libraries");
        return 20;
    }
    struct GraphicsIFace *IGraphics = (struct GraphicsIFace *)IExec->GetInterface(IExec, gfxBase, "main", 1, NULL);
    struct IntuitionIFace *IIntuition = (struct IntuitionIFace *)IExec->GetInterface(IExec, intuitionBase, "main", 1,
                                                                                     NULL);

    struct NewScreen ns;
    memset(&ns, 0, sizeof ns);
    ns.Width = 64;
    ns.Height = 32;
    ns.Depth = 2;
    ns.Type = CUSTOMSCREEN;
    struct Screen *screen = IIntuition->OpenScreen(IIntuition, &ns);
    if (!screen) {
        puts("no screen");
        return 20;
    }
    // The colour table as 68k code would leave it: big-endian words.
    UBYTE table[8] = {0x00, 0x00, 0x0F, 0x00, 0x00, 0xF0, 0x00, 0x0F};
    IGraphics->LoadRGB4(IGraphics, &screen->ViewPort, (const UWORD *)table, 4);
    drawBlocks(screen);
    IIntuition->ScreenToFront(IIntuition, screen);
    if (strcmp(mode, "window") == 0)
        for (int i = 0; i < 5; ++i) IGraphics->WaitTOF(IGraphics);
    puts("shown");
    fflush(stdout);

    if (strcmp(mode, "sync") == 0) {
        char line[16];
        if (!fgets(line, sizeof line, stdin)) puts("no line");
    }
    ULONG got = IExec->Wait(IExec, SIGBREAKF_CTRL_C);
    printf("woke 0x%lx\n", (unsigned long)got);

    IIntuition->CloseScreen(IIntuition, screen);
    IExec->DropInterface(IExec, (struct Interface *)IIntuition);
    IExec->DropInterface(IExec, (struct Interface *)IGraphics);
    IExec->CloseLibrary(IExec, intuitionBase);
    IExec->CloseLibrary(IExec, gfxBase);
    return 0;
}
