// The program frame: command line, then the three libraries and their "main" interfaces in a
// fixed order, the display routine, the library's last error value, and release in reverse.
#include "viewer.h"

#include <proto/exec.h>

#include <stdio.h>
#include <string.h>

struct GfxBase *GfxBase;
struct Library *IntuitionBase;
struct Library *VellumBase;
struct GraphicsIFace *IGraphics;
struct IntuitionIFace *IIntuition;
struct VellumIFace *IVellum;

namespace {

struct Interface *GetMainInterface(struct Library *library) {
    return IExec->GetInterface(IExec, library, "main", 1, NULL);
}

// The legacy library and its interface, around the display routine. An interface that cannot be
// had is never called through; the library is closed all the same.
void RunWithVellum(CONST_STRPTR fileName, const struct ViewerFrame *frame) {
    VellumBase = IExec->OpenLibrary(IExec, VELLUMNAME, VELLUM_MIN_VERSION);
    if (!VellumBase) {
        printf("Can't open vellum.library V%ld+\n", (long)VELLUM_MIN_VERSION);
        return;
    }
    IVellum = (struct VellumIFace *)GetMainInterface(VellumBase);
    if (IVellum) {
        frame->display(fileName);
        printf("VELL_IFFError value is %ld\n", (long)IVellum->VELL_IFFError(IVellum));
        IExec->DropInterface(IExec, (struct Interface *)IVellum);
    } else {
        puts("Can't get the main interface of vellum.library.");
    }
    IExec->CloseLibrary(IExec, VellumBase);
}

} // namespace

LONG TextToLong(CONST_STRPTR text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) return (LONG)-value;
    return value > 0x7FFFFFFFLL ? (LONG)0x7FFFFFFF : (LONG)value;
}

int ViewerMain(int argc, char **argv, const struct ViewerFrame *frame) {
    if (argc != frame->argumentCount || strcmp(argv[1], "?") == 0) {
        printf(frame->usage, argc > 0 && argv && argv[0] ? argv[0] : frame->name);
        return 20;
    }
    if (frame->takeArguments) frame->takeArguments(argv);

    GfxBase = (struct GfxBase *)IExec->OpenLibrary(IExec, "graphics.library", 0);
    if (!GfxBase) return 0;
    IGraphics = (struct GraphicsIFace *)GetMainInterface(&GfxBase->LibNode);
    if (IGraphics) {
        IntuitionBase = IExec->OpenLibrary(IExec, "intuition.library", 0);
        if (IntuitionBase) {
            IIntuition = (struct IntuitionIFace *)GetMainInterface(IntuitionBase);
            if (IIntuition) {
                RunWithVellum(argv[1], frame);
                IExec->DropInterface(IExec, (struct Interface *)IIntuition);
            }
            IExec->CloseLibrary(IExec, IntuitionBase);
        }
        IExec->DropInterface(IExec, (struct Interface *)IGraphics);
    }
    IExec->CloseLibrary(IExec, &GfxBase->LibNode);
    return 0;
}
