// An exec with the display installed (headless), and the two libraries opened through it with
// their "main" interfaces, as a program would.
#ifndef TESTS_DISPLAY_DISPLAY_FIXTURE_H
#define TESTS_DISPLAY_DISPLAY_FIXTURE_H

#include "host/display/display.h"
#include "host/display/hardware.h"
#include "host/exec/arena.h"
#include "host/exec/emulator.h"
#include "host/exec/exec.h"
#include "host/exec/options.h"
#include "host/exec/trace.h"
#include "support/file_io.h"

#include <graphics/gfxbase.h>
#include <interfaces/graphics.h>
#include <interfaces/intuition.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Brings up an exec with a headless display around a test body and takes both down again. SetUp
// only maps the arena; the test calls start() itself, which builds the exec, then the display on
// it, then opens both libraries and gets their interfaces. stop() undoes this in reverse, so one
// test can run several start() and stop() rounds with different options. The picture helpers ask
// the running display and so need a start() first, while the static helpers work without one.
class DisplayTest : public ::testing::Test {
  public:
    std::unique_ptr<host::Exec> exec;
    std::unique_ptr<host::display::Display> display;
    struct ExecIFace *IExec = nullptr;
    struct GfxBase *GfxBase = nullptr;
    struct Library *IntuitionBase = nullptr;
    struct GraphicsIFace *IGraphics = nullptr;
    struct IntuitionIFace *IIntuition = nullptr;
    ScratchDir scratch; // a folder of this test's own

    void SetUp() override { host::arena::map(); }

    // Brings the display up with these options, headless.
    void start(host::Options options = {}) {
        // Overrides whatever display the caller chose, but only in this function's own copy of the
        // options.
        options.display = host::Options::Display::Headless;
        // Opened before the exec and display are built, so the trace is ready while they start. A
        // failed ASSERT here leaves start() only; the test body that called it carries on.
        if (!options.trace.empty()) {
            std::string error;
            ASSERT_TRUE(host::trace::open(options.trace, error)) << error;
        }
        exec = std::make_unique<host::Exec>(nullptr, options);
        std::string error;
        display = std::make_unique<host::display::Display>(*exec, options, std::vector<std::string>{}, error);
        ASSERT_TRUE(display->ready()) << error;
        IExec = exec->iface();
        GfxBase = reinterpret_cast<struct GfxBase *>(IExec->OpenLibrary(IExec, "graphics.library", 0));
        IntuitionBase = IExec->OpenLibrary(IExec, "intuition.library", 0);
        ASSERT_NE(GfxBase, nullptr);
        ASSERT_NE(IntuitionBase, nullptr);
        IGraphics = reinterpret_cast<struct GraphicsIFace *>(
            IExec->GetInterface(IExec, &GfxBase->LibNode, "main", 1, nullptr));
        IIntuition = reinterpret_cast<struct IntuitionIFace *>(
            IExec->GetInterface(IExec, IntuitionBase, "main", 1, nullptr));
        ASSERT_NE(IGraphics, nullptr);
        ASSERT_NE(IIntuition, nullptr);
    }

    void TearDown() override { stop(); }

    void stop() {
        // A set exec marks a running round: the reset below clears it, so TearDown after an
        // explicit stop() releases nothing twice. Interfaces go before their libraries, and both
        // while the exec they are released through still exists.
        if (exec) {
            IExec->DropInterface(IExec, reinterpret_cast<struct Interface *>(IIntuition));
            IExec->DropInterface(IExec, reinterpret_cast<struct Interface *>(IGraphics));
            IExec->CloseLibrary(IExec, IntuitionBase);
            IExec->CloseLibrary(IExec, &GfxBase->LibNode);
            // The display was built on a reference to the exec, so it has to go first.
            display.reset();
            exec.reset();
        }
        host::trace::close();
    }

    host::display::Hardware &hardware() { return display->hardware(); }

    // The monitor picture the display shows now.
    std::vector<host::display::Rgb> shown() {
        std::vector<host::display::Rgb> frame(hardware().monitor().pixels());
        hardware().composeDisplay(frame.data());
        return frame;
    }
    host::display::Rgb shownAt(const std::vector<host::display::Rgb> &frame, unsigned x, unsigned y) {
        // Rows lie one after another: in a picture 768 wide, (64, 64) is entry 64 * 768 + 64 =
        // 49216. at() throws past the end of the frame, but an x beyond the width lands in a later
        // row.
        return frame.at(size_t(y) * hardware().monitor().width + x);
    }

    static struct NewScreen description(int width, int height, int depth, UWORD modes = 0, UWORD type = CUSTOMSCREEN) {
        // The braces zero every field not set below.
        struct NewScreen ns {};
        ns.Width = WORD(width);
        ns.Height = WORD(height);
        ns.Depth = WORD(depth);
        ns.ViewModes = modes;
        ns.Type = type;
        return ns;
    }

    // The planes of a screen as its BitMap record gives them.
    static std::vector<uint8_t *> planesOf(const struct BitMap &bm) {
        std::vector<uint8_t *> planes;
        for (unsigned k = 0; k < bm.Depth; ++k)
            planes.push_back(static_cast<uint8_t *>(host::arena::pointer(bm.Planes[k])));
        return planes;
    }

    // A colour table as 68k code leaves it: big-endian 0x0RGB words.
    static std::vector<UWORD> bigEndianTable(const std::vector<uint16_t> &colours) {
        std::vector<UWORD> table(colours.size());
        auto *bytes = reinterpret_cast<uint8_t *>(table.data());
        for (size_t i = 0; i < colours.size(); ++i) {
            // High byte first whatever the host's order: 0x8AC is stored as 08 AC, which a
            // little-endian host reads back as 0xAC08.
            bytes[2 * i] = uint8_t(colours[i] >> 8);
            bytes[2 * i + 1] = uint8_t(colours[i]);
        }
        return table;
    }
};

// "0x1f", as the trace writes words.
inline std::string hexWord(const void *p) { return host::hex(reinterpret_cast<uintptr_t>(p)); }

#endif
