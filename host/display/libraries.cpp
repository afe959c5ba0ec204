/*
 * Builds the bases and interfaces of the two native libraries and supplies the functions a program
 * calls through them. Each function finds its Hardware from the interface it was called on, lets
 * it do the work, turns the result into the form the caller expects and writes a trace line when
 * tracing is on. makeGraphics and makeIntuition must run before addLibraries passes the addresses
 * to exec. The library objects hold pointers into themselves, so they must stay where they were
 * made.
 */
#include "host/display/libraries.h"

#include "host/exec/exec.h"
#include "host/exec/interface_count.h"
#include "host/exec/trace.h"

#include <stddef.h>
#include <stdio.h>
#include <type_traits>

namespace host::display {
namespace {

// hardwareOf casts the LibBase pointer back to the whole library object, which works only while
// base is its first member.
static_assert(std::is_standard_layout_v<GraphicsLibrary> && offsetof(GraphicsLibrary, base) == 0);
static_assert(std::is_standard_layout_v<IntuitionLibrary> && offsetof(IntuitionLibrary, base) == 0);

// Widens a pointer to the type that %llx expects, whatever the host's pointer size.
unsigned long long word(const void *p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

Hardware &hardwareOf(struct GraphicsIFace *self) {
    return *reinterpret_cast<GraphicsLibrary *>(self->Data.LibBase)->hardware;
}
Hardware &hardwareOf(struct IntuitionIFace *self) {
    return *reinterpret_cast<IntuitionLibrary *>(self->Data.LibBase)->hardware;
}

// Does nothing, because the interface is a member of its library object and has no memory of its
// own to free.
template <typename IFace>
void expunge(IFace *) {}
template <typename IFace>
struct Interface *clone(IFace *) {
    return nullptr; // one interface per library, shared by all who obtain it
}

template <typename IFace>
void fillHeader(IFace &iface, struct Library *base, CONST_STRPTR name) {
    iface.Data.Name = name;
    iface.Data.LibBase = base;
    iface.Data.Version = 1;
    iface.Data.Flags = IFLF_NONE;
    // Everything after the InterfaceData header counts as pointer-sized slots, so a function added
    // to the interface raises the count by itself.
    iface.Data.SlotCount = ULONG((sizeof(IFace) - sizeof(struct InterfaceData)) / sizeof(APTR));
    iface.Data.PositiveSize = ULONG(sizeof(IFace));
    iface.Obtain = obtainInterface<IFace>;
    iface.Release = releaseInterface<IFace>;
    iface.Expunge = expunge<IFace>;
    iface.Clone = clone<IFace>;
}

void fillBase(struct Library &base, CONST_STRPTR name, CONST_STRPTR id) {
    base.lib_Node.ln_Name = name;
    base.lib_Node.ln_Type = NT_LIBRARY;
    base.lib_Version = kLibraryVersion;
    base.lib_Revision = 1;
    base.lib_IdString = id;
}

// graphics.library

void LoadRGB4(struct GraphicsIFace *self, struct ViewPort *vp, const UWORD *colors, WORD count) {
    // The call has no result, so an unknown viewport is reported on standard error. The trace
    // shows the count asked for, not the number loaded: 64 colours for a 32-register screen are
    // traced as 64.
    unsigned loaded = 0;
    if (!hardwareOf(self).loadRGB4(vp, colors, count, loaded))
        fprintf(stderr, "LoadRGB4: viewport 0x%llx belongs to no open screen\n", word(vp));
    if (trace::on()) trace::line("LoadRGB4 0x%llx 0x%llx %d", word(vp), word(colors), int(count));
}

void WaitTOF(struct GraphicsIFace *self) {
    // Traced after the wait, so the line marks the moment the program goes on.
    hardwareOf(self).waitTOF();
    if (trace::on()) trace::line("WaitTOF");
}

// intuition.library

struct Screen *OpenScreen(struct IntuitionIFace *self, const struct NewScreen *newScreen) {
    struct Screen *screen = hardwareOf(self).openScreen(newScreen);
    if (trace::on()) {
        // The longer line reads fields of the new screen, so a failed open needs its own. It
        // prints both BitMap addresses because the screen and its RastPort have separate records.
        if (screen)
            trace::line("OpenScreen 0x%llx -> 0x%llx bitmap 0x%llx rastport.bitmap 0x%llx", word(newScreen),
                        word(screen), word(&screen->BitMap), word(screen->RastPort.BitMap));
        else trace::line("OpenScreen 0x%llx -> 0x0", word(newScreen));
    }
    return screen;
}

BOOL CloseScreen(struct IntuitionIFace *self, struct Screen *screen) {
    BOOL closed = hardwareOf(self).closeScreen(screen) ? TRUE : FALSE;
    // The screen may be freed by now; only its address is printed, nothing is read through it.
    if (trace::on()) trace::line("CloseScreen 0x%llx -> 0x%x", word(screen), unsigned(closed));
    return closed;
}

void ScreenToFront(struct IntuitionIFace *self, struct Screen *screen) {
    // For a screen that is not open the order stays as it was.
    if (!hardwareOf(self).screenToFront(screen))
        fprintf(stderr, "ScreenToFront: 0x%llx is not an open screen\n", word(screen));
    if (trace::on()) trace::line("ScreenToFront 0x%llx", word(screen));
}

// Both give 0 on success, as their callers expect; non-zero when there is nothing to do it on.
LONG MakeScreen(struct IntuitionIFace *self, struct Screen *screen) {
    LONG result = hardwareOf(self).makeScreen(screen) ? 0 : 1;
    if (result) fprintf(stderr, "MakeScreen: 0x%llx is not an open screen\n", word(screen));
    if (trace::on()) trace::line("MakeScreen 0x%llx -> 0x%x", word(screen), unsigned(result));
    return result;
}

LONG RethinkDisplay(struct IntuitionIFace *self) {
    hardwareOf(self).rethinkDisplay();
    if (trace::on()) trace::line("RethinkDisplay -> 0x0");
    return 0;
}

} // namespace

void makeGraphics(GraphicsLibrary &lib, Hardware &hardware, unsigned columns, unsigned rows, int viewDx) {
    // The reset must come first, as it would wipe whatever was set before it. Interface slots not
    // assigned below stay empty.
    lib = GraphicsLibrary{};
    fillBase(lib.base.LibNode, "graphics.library", "graphics.library 50.1 (hosted display)");
    lib.hardware = &hardware;
    lib.view.DxOffset = WORD(viewDx);
    lib.base.ActiView = &lib.view;
    lib.base.NormalDisplayColumns = UWORD(columns);
    lib.base.NormalDisplayRows = UWORD(rows);
    // From here on the Hardware keeps this view's ViewPort on the front screen, or null when none
    // is open. It stores the address, so lib must stay in place for as long as screens are opened,
    // closed or rethought.
    hardware.setView(&lib.view);
    fillHeader(lib.iface, &lib.base.LibNode, "graphics.library.main");
    lib.iface.LoadRGB4 = LoadRGB4;
    lib.iface.WaitTOF = WaitTOF;
}

// Unlike graphics.library, this base is a plain Library, so it is passed on directly and there is
// no view to register.
void makeIntuition(IntuitionLibrary &lib, Hardware &hardware) {
    lib = IntuitionLibrary{};
    fillBase(lib.base, "intuition.library", "intuition.library 50.1 (hosted display)");
    lib.hardware = &hardware;
    fillHeader(lib.iface, &lib.base, "intuition.library.main");
    lib.iface.OpenScreen = OpenScreen;
    lib.iface.CloseScreen = CloseScreen;
    lib.iface.ScreenToFront = ScreenToFront;
    lib.iface.MakeScreen = MakeScreen;
    lib.iface.RethinkDisplay = RethinkDisplay;
}

void addLibraries(Exec &exec, GraphicsLibrary &graphics, IntuitionLibrary &intuition) {
    // exec is given addresses inside the two objects. In Display they are members of the
    // heap-allocated Installed, so handing over its unique_ptr does not move them.
    exec.addNativeLibrary(&graphics.base.LibNode, reinterpret_cast<struct Interface *>(&graphics.iface));
    exec.addNativeLibrary(&intuition.base, reinterpret_cast<struct Interface *>(&intuition.iface));
}

} // namespace host::display
