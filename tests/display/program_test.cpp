// Whole programs on the start-up: Ctrl-C reaching Wait, the headless fall-back, and the window
// backend for real under Xvfb with no window manager, its picture grabbed from the X server by
// ffmpeg. On a screen too small for more, the window opens at 1x.
#include "support/child.h"
#include "support/eventually.h"
#include "support/file_io.h"
#include "support/pictures.h"
#include "support/process.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

const std::string kProbe = builtProgram("display_probe");
TEST(ProgramSignals, WaitReturnsOnCtrlCFromTheTerminalAndNotBefore) {
    Child probe({kProbe, "blocked"}, {"AMIHOST_OPTIONS=display=headless"});
    // "waiting": exec has the program blocked in its Wait for Ctrl-C.
    ASSERT_TRUE(probe.waitForLine("waiting", kPatience)) << probe.err();
    EXPECT_EQ(probe.out(), "shown\nwaiting\n") << "Wait returned without Ctrl-C";
    probe.signal(SIGINT);
    EXPECT_EQ(probe.wait(kPatience), 0) << probe.err();
    EXPECT_EQ(probe.out(), "shown\nwaiting\nwoke 0x1000\n");
}

TEST(ProgramSignals, CtrlCBeforeWaitIsNotLost) {
    Child probe({kProbe, "sync"}, {"AMIHOST_OPTIONS=display=headless"});
    ASSERT_TRUE(probe.waitForLine("shown", kPatience)) << probe.err();
    probe.signal(SIGINT); // while the program still reads its line, long before its Wait
    // "ctrl-c pending": exec holds the signal, and the program has not reached its Wait.
    ASSERT_TRUE(probe.waitForLine("ctrl-c pending", kPatience)) << probe.err();
    probe.writeLine("go");
    EXPECT_EQ(probe.wait(kPatience), 0) << probe.err();
    // Still there just before the Wait, which takes it.
    EXPECT_EQ(probe.out(), "shown\nctrl-c pending\npending 0x1000\nwoke 0x1000\n");
}

TEST(ProgramSignals, BreakOnWaitSendsCtrlCAtTheFirstWait) {
    Child probe({kProbe, "wait"}, {"AMIHOST_OPTIONS=display=headless:break=wait"});
    EXPECT_EQ(probe.wait(kPatience), 0) << probe.err();
    EXPECT_EQ(probe.out(), "shown\nwoke 0x1000\n");
}

// A window asked for (the default) and not to be had: one line that says why and how to run
// without one, exit code 2, and the program never starts.
TEST(ProgramDisplay, NoWindowToBeHadSaysWhyAndEndsBeforeTheProgramStarts) {
    struct Case {
        std::vector<std::string> environment;
        std::string reason;
    } cases[] = {
        {{"AMIHOST_OPTIONS", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"AMIHOST_OPTIONS=display=window", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"AMIHOST_OPTIONS", "DISPLAY=:9876", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
         "the display DISPLAY=:9876 cannot be reached"},
        // A path: libwayland then needs no XDG_RUNTIME_DIR (and says nothing of its own).
        {{"AMIHOST_OPTIONS", "DISPLAY", "WAYLAND_DISPLAY=/nonexistent/vellum-socket", "SDL_VIDEODRIVER"},
         "the display WAYLAND_DISPLAY=/nonexistent/vellum-socket cannot be reached"},
        {{"AMIHOST_OPTIONS", "DISPLAY=:9876", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=vellum-no-such-driver"},
         "no video driver (SDL_VIDEODRIVER=vellum-no-such-driver"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // libdbus, which SDL's video start-up uses, keeps a block to the end (leak checks).
        std::vector<std::string> environment = c.environment;
        environment.push_back("LSAN_OPTIONS=suppressions=" + std::string(VELLUM_SOURCE_DIR) +
                              "/tests/display/window_leaks.supp:print_suppressions=0");
        ProcessResult run = runProcess({kProbe, "wait"}, environment);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "") << "the program started";
        std::vector<std::string> errors = linesOf(run.err);
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_EQ(errors[0].rfind("display: no window can be opened: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("to run without one: AMIHOST_OPTIONS=display=headless"), std::string::npos)
            << errors[0];
    }
}

// display=auto keeps the fall-back: one line, then headless. display=headless runs without a
// word, and without SDL2 in the process at all.
TEST(ProgramDisplay, AutoFallsBackToHeadlessAndHeadlessNeverLoadsTheWindowLibrary) {
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    struct Case {
        std::string options;
        size_t errorLines;
    } cases[] = {{"display=auto", 1}, {"display=headless", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<std::string> environment = noDisplay;
        environment.push_back("AMIHOST_OPTIONS=" + c.options);
        Child probe({kProbe, "wait"}, environment);
        ASSERT_TRUE(probe.waitForLine("shown", kPatience)) << probe.err();
        std::string maps = readText("/proc/" + std::to_string(probe.pid()) + "/maps");
        EXPECT_NE(maps, "");
        EXPECT_EQ(maps.find("libSDL2"), std::string::npos) << "SDL2 is loaded in a headless run";
        probe.signal(SIGINT);
        EXPECT_EQ(probe.wait(kPatience), 0) << probe.err();
        EXPECT_EQ(probe.out(), "shown\nwoke 0x1000\n");
        std::vector<std::string> errors = linesOf(probe.err());
        ASSERT_EQ(errors.size(), c.errorLines) << probe.err();
        if (c.errorLines) {
            EXPECT_NE(errors[0].find("running headless"), std::string::npos) << errors[0];
        }
    }
}

// The probe's screen as the window must show it: a 768x640 black monitor picture with the
// 64x32 lores screen at 64, 64, every pixel doubled both ways (128x64), blocks coloured
// (bx + by) mod 4 from black, red, green, blue. Returns the mismatches (0: shown exactly).
unsigned mismatches(const RgbPicture &grab, std::string &why) {
    const uint32_t colours[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    const unsigned width = unsigned(grab.width), height = unsigned(grab.height);
    // The window is where the root's white stops: its top-left is the first non-white pixel.
    unsigned left = 0, top = 0;
    bool found = false;
    for (unsigned y = 0; y < height && !found; ++y)
        for (unsigned x = 0; x < width && !found; ++x)
            if (grab.colourAt(x, y) != 0xFFFFFF) left = x, top = y, found = true;
    if (!found || left + 768 > width || top + 640 > height) {
        why = "no window of 768x640 on the screen";
        return 1;
    }
    unsigned wrong = 0;
    for (unsigned y = 0; y < 640; ++y) {
        for (unsigned x = 0; x < 768; ++x) {
            uint32_t want = 0;
            if (x >= 64 && x < 64 + 128 && y >= 64 && y < 64 + 64) {
                unsigned sx = (x - 64) / 2, sy = (y - 64) / 2;
                want = colours[(sx / 8 + sy / 8) % 4];
            }
            if (grab.colourAt(left + x, top + y) != want && wrong++ == 0) {
                char text[96];
                snprintf(text, sizeof text, "window pixel %u,%u is %06X, want %06X", x, y,
                         grab.colourAt(left + x, top + y), want);
                why = text;
            }
        }
    }
    // Nothing of the window beyond its size.
    if (left + 768 < width && grab.colourAt(left + 768, top) != 0xFFFFFF) {
        why = "the window is wider than the monitor picture";
        ++wrong;
    }
    return wrong;
}

TEST(ProgramDisplay, WindowShowsTheMonitorPictureAndCtrlCEndsTheWait) {
    XServer x;
    if (!x.start(800, 700, false, true)) GTEST_SKIP() << "no Xvfb to run the window on";
    // libdbus, which SDL's video start-up uses, keeps a block to the end (leak checks).
    Child probe({kProbe, "window"},
                {"AMIHOST_OPTIONS=display=window", "DISPLAY=" + x.display(), "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                 "LSAN_OPTIONS=suppressions=" + std::string(VELLUM_SOURCE_DIR) + "/tests/display/window_leaks.supp"});
    ASSERT_TRUE(probe.waitForLine("shown", kPatience)) << probe.err();
    EXPECT_EQ(probe.err(), "") << "a window opened: no fall-back line";

    // The X server may draw a moment after the program saw its vertical blanks: look again
    // before calling the picture wrong.
    std::string why;
    unsigned wrong = 1;
    bool grabbed = true;
    eventually([&] {
        std::optional<RgbPicture> grab = parseNetpbm(x.grab({0, 0, int(x.width()), int(x.height())}));
        grabbed = grab.has_value();
        if (grabbed) wrong = mismatches(*grab, why);
        return !grabbed || wrong == 0;
    });
    ASSERT_TRUE(grabbed) << "ffmpeg could not grab the X screen";
    EXPECT_EQ(wrong, 0u) << why;

    probe.signal(SIGINT);
    EXPECT_EQ(probe.wait(kPatience), 0) << probe.err();
    EXPECT_EQ(probe.out(), "shown\nwoke 0x1000\n");
}

} // namespace
