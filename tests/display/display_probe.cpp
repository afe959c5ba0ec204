// A program on the platform's start-up that shows one screen and waits for Ctrl-C.
//
//   display_probe wait     show the screen, print "shown", Wait for Ctrl-C, print "woke 0x..."
//   display_probe blocked  the same, and print "waiting" once the Wait blocks
//   display_probe sync     the same as wait, but first read one line from standard input (and
//                          print "ctrl-c pending" if a Ctrl-C comes meanwhile), then print
//                          "pending 0x..." (the signals there are) just before the Wait
//   display_probe window   the same as wait, five vertical blanks after the screen came to front
//
// The lines of blocked and sync come from exec's own signal state, so that a test waits on the
// state instead of sleeping.
//
// The screen: 64x32 low resolution, 2 planes, 8x8 blocks coloured (bx + by) mod 4 from the
// registers 0x000 (black), 0xF00 (red), 0x0F0 (green), 0x00F (blue).
#include "host/exec/exec.h"

#include <dos/dos.h>
#include <graphics/gfxbase.h>
#include <interfaces/graphics.h>
#include <interfaces/intuition.h>
#include <proto/exec.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdio.h>
#include <string.h>
#include <thread>

// Prints the line once `reached` holds, looking every millisecond on a thread of its own, until
// it goes.
class Announcer {
  public:
    Announcer(std::function<bool()> reached, const char *line)
        : thread_([this, reached, line] {
              while (!stop_ && !reached()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              if (stop_) return;
              puts(line);
              fflush(stdout);
          }) {}
    ~Announcer() {
        stop_ = true;
        thread_.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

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

    host::Exec &exec = *host::Exec::of(IExec);
    std::unique_ptr<Announcer> announcer;
    if (strcmp(mode, "blocked") == 0)
        announcer = std::make_unique<Announcer>([&exec] { return exec.awaitedSignals() == SIGBREAKF_CTRL_C; },
                                                "waiting");
    if (strcmp(mode, "sync") == 0) {
        announcer = std::make_unique<Announcer>([&exec] { return (exec.pendingSignals() & SIGBREAKF_CTRL_C) != 0; },
                                                "ctrl-c pending");
        char line[16];
        if (!fgets(line, sizeof line, stdin)) puts("no line");
        announcer.reset();
        printf("pending 0x%lx\n", (unsigned long)exec.pendingSignals());
        fflush(stdout);
    }
    ULONG got = IExec->Wait(IExec, SIGBREAKF_CTRL_C);
    announcer.reset();
    printf("woke 0x%lx\n", (unsigned long)got);

    IIntuition->CloseScreen(IIntuition, screen);
    IExec->DropInterface(IExec, (struct Interface *)IIntuition);
    IExec->DropInterface(IExec, (struct Interface *)IGraphics);
    IExec->CloseLibrary(IExec, intuitionBase);
    IExec->CloseLibrary(IExec, gfxBase);
    return 0;
}
