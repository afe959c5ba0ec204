// stillview and flipbook in the real window, on an X server of their own (Xvfb) with a window
// manager (openbox): the title, the picture scaled into a resized window in both scaling modes,
// full screen, the keys that end a program and a click in the black bars. Pictures are grabbed
// from the X server by ffmpeg and compared with the headless capture of the same picture.
#include "programs/hosted_run.h"
#include "programs/iff_fixtures.h"
#include "support/child.h"
#include "support/eventually.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

constexpr unsigned kScreenWidth = 2560, kScreenHeight = 2048;
const std::string kStillviewOut = "Press Ctrl-C to quit.\nVELL_IFFError value is 0\n";
const std::string kHint = "display: the program has not taken Ctrl-C; another Ctrl-C or closing the window ends it\n";
const std::string kEnding = "display: Ctrl-C again, and the program has not taken the first: ending it\n";

// The window must show the whole monitor picture centred, scaled by the largest factor that fits
// with its aspect kept (by the largest whole factor when `wholeScale` and 1x fits), nearest
// neighbour, the rest black. A window pixel within one pixel of an edge between two picture
// pixels (or of the picture's border) may show either side.
testing::AssertionResult showsPicture(const RgbPicture &window, const RgbPicture &monitor, bool wholeScale) {
    double fit = std::min(double(window.width) / monitor.width, double(window.height) / monitor.height);
    double scale = wholeScale && fit >= 1 ? std::floor(fit) : fit;
    double left = (window.width - monitor.width * scale) / 2, top = (window.height - monitor.height * scale) / 2;
    auto expected = [&](int x, int y) -> uint32_t {
        double u = (x + 0.5 - left) / scale, v = (y + 0.5 - top) / scale;
        if (u < 0 || v < 0 || u >= monitor.width || v >= monitor.height) return 0;
        return monitor.colourAt(int(u), int(v));
    };
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            uint32_t seen = window.colourAt(x, y);
            bool ok = false;
            for (int dy = -1; dy <= 1 && !ok; ++dy)
                for (int dx = -1; dx <= 1 && !ok; ++dx) ok = seen == expected(x + dx, y + dy);
            if (!ok) {
                char text[160];
                snprintf(text, sizeof text, "%dx%d at scale %g: window pixel %d,%d is %06X, want %06X", window.width,
                         window.height, scale, x, y, seen, expected(x, y));
                return testing::AssertionFailure() << text;
            }
        }
    }
    return testing::AssertionSuccess();
}

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        x = new XServer;
        if (!x->start(kScreenWidth, kScreenHeight, true)) {
            delete x;
            x = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        if (!x) GTEST_SKIP() << "no Xvfb with openbox to run the window on (scripts/setup installs them)";
        picture = scratch.write("picture.iff", ilbmFile(coveringFrame(1, 320, 200)));
        std::vector<iffwrite::Picture> frames;
        for (int k = 1; k <= 4; ++k) frames.push_back(coveringFrame(k, 64, 16));
        anim = scratch.write("anim.anim", animFile(frames, {}));
    }

    // The environment of a program in the window, with these options besides display=window.
    std::vector<std::string> environment(const std::string &options = "") const {
        // libdbus, which SDL's video start-up uses, keeps a block to the end (leak checks).
        return {"AMIHOST_OPTIONS=display=window" + (options.empty() ? "" : ":" + options), "DISPLAY=" + x->display(),
                "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                "LSAN_OPTIONS=suppressions=" + std::string(VELLUM_SOURCE_DIR) +
                    "/tests/display/window_leaks.supp:print_suppressions=0"};
    }

    // Starts a program in a window (in the folder `folder`, when given) and waits for the window.
    std::unique_ptr<Child> launch(const std::string &program, const std::vector<std::string> &arguments,
                                  const std::string &options = "", const std::string &folder = "") {
        std::vector<std::string> argv = {builtProgram(program)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // env -C, not a shell's cd: a cross build's tests see the program behind it and run it
        // under their emulator.
        if (!folder.empty()) argv.insert(argv.begin(), {"env", "-C", folder});
        auto child = std::make_unique<Child>(argv, environment(options));
        window = x->windowOf(child->pid(), kPatience);
        EXPECT_NE(window, 0ul) << program << (child->running() ? " runs" : " ended") << " without a window; "
                               << "standard error:\n"
                               << child->err();
        return child;
    }
    bool tool(const std::string &program, const std::string &words) { return x->tool(program, words, window); }
    // Moved to the screen's top-left corner, so that all of it stays on the screen, and resized.
    bool resize(int width, int height) {
        return tool("xdotool", "windowmove --sync %w 0 0 windowsize --sync %w " + std::to_string(width) + " " +
                                   std::to_string(height)) &&
               eventually([&] {
                   XServer::Geometry g = x->geometry(window);
                   return g.width == width && g.height == height;
               });
    }
    // Keys go to the window that has the focus.
    bool key(const std::string &keys) { return tool("xdotool", "windowactivate --sync %w key " + keys); }

    // Grabs the window until it shows `monitor` as the rules say: the program draws at its next
    // vertical blank, the server a moment later. The last grab's fault when it never does.
    testing::AssertionResult eventuallyShows(const RgbPicture &monitor, bool wholeScale) {
        testing::AssertionResult last = testing::AssertionFailure() << "nothing grabbed";
        eventually([&] {
            std::string ppm = x->grab(x->geometry(window));
            if (ppm.empty()) return false;
            std::optional<RgbPicture> grabbed = parseNetpbm(ppm);
            if (!grabbed) ADD_FAILURE() << "not a P6 picture with 8-bit samples";
            last = showsPicture(grabbed.value_or(RgbPicture{}), monitor, wholeScale);
            return bool(last);
        });
        return last;
    }

    // The monitor picture of the test's picture, as the headless capture gives it.
    RgbPicture capturedMonitor() {
        ScratchDir run;
        HostedRun hosted = runHosted(run, "stillview", {picture}, {"break=wait"});
        EXPECT_EQ(hosted.process.out, kStillviewOut);
        return readPng(hosted.captureDir + "/display-0001.png");
    }

    static XServer *x;
    ScratchDir scratch;
    std::string picture, anim;
    unsigned long window = 0;
};

XServer *WindowTest::x = nullptr;

// A picture of `depth` planes and `colours` CMAP entries, pens (x + y) mod colours, with a CAMG
// chunk when `camg` is given.
std::string writePicture(const ScratchDir &scratch, const std::string &name, int width, int height, int depth,
                         int colours, std::optional<uint32_t> camg = {}) {
    iffwrite::Picture picture(width, height, depth);
    picture.palette = exactPalette(colours);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.at(x, y) = uint8_t((x + y) % colours);
    iffwrite::IlbmOptions options;
    options.camg = camg;
    Bytes file;
    EXPECT_EQ(iffwrite::writeIlbm(picture, options, file), "");
    return scratch.write(name, file);
}

// The title: the command, then the front screen's facts. Without a CAMG chunk the library
// derives the modes from the header: 640 wide or more hires, 400 rows or more lace, six planes
// HAM with at most 16 colours and extra half-brite with more; HAM8 comes from CAMG (0x800).
TEST_F(WindowTest, TitleIsTheCommandAndThePicturesFacts) {
    std::string spaced = scratch.write("my anim.anim", readFile(anim));
    const std::string dash = " \u2014 ", by = "\u00d7";
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string title;
    } cases[] = {
        {"stillview", {picture}, "stillview " + picture + dash + "320" + by + "200, 16 colours"},
        {"flipbook", {anim, "2"}, "flipbook " + anim + " 2" + dash + "64" + by + "16, 16 colours"},
        {"flipbook", {spaced, "2"}, "flipbook '" + spaced + "' 2" + dash + "64" + by + "16, 16 colours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<Child> child = launch(c.program, c.arguments);
        EXPECT_TRUE(eventually([&] { return x->title(window) == c.title; })) << x->title(window);
    }
    struct Facts {
        int width, height, depth, colours;
        std::string facts;
        std::optional<uint32_t> camg;
    } pictures[] = {
        {320, 256, 5, 32, "320" + by + "256, 32 colours"},
        {640, 256, 4, 16, "640" + by + "256, hires, 16 colours"},
        {640, 400, 3, 8, "640" + by + "400, hires, lace, 8 colours"},
        {320, 400, 1, 2, "320" + by + "400, lace, 2 colours"},
        {320, 256, 6, 16, "320" + by + "256, HAM6"},
        {320, 256, 6, 32, "320" + by + "256, EHB"},
        {320, 256, 8, 64, "320" + by + "256, HAM8", 0x800},
        {320, 256, 8, 256, "320" + by + "256, 256 colours"},
        {640, 512, 8, 64, "640" + by + "512, hires, lace, HAM8", 0x8804},
    };
    for (const Facts &f : pictures) {
        SCOPED_TRACE(f.facts);
        std::string file = writePicture(scratch, "facts.iff", f.width, f.height, f.depth, f.colours, f.camg);
        std::unique_ptr<Child> child = launch("stillview", {file});
        std::string title = "stillview " + file + dash + f.facts;
        EXPECT_TRUE(eventually([&] { return x->title(window) == title; })) << x->title(window);
    }
}

TEST_F(WindowTest, ResizedWindowShowsTheWholePictureScaledBetweenBlackBars) {
    RgbPicture monitor = capturedMonitor();
    ASSERT_EQ(monitor.width, 768);
    ASSERT_EQ(monitor.height, 640);
    struct Case {
        int width, height;
        bool wholeScale; // after S
    } cases[] = {
        {2304, 1920, false}, {2304, 1920, true},  // 3x: the same either way
        {1700, 1500, false}, {1700, 1500, true},  // 2.21x (bars above and below) or 2x (all round)
        {2000, 1000, true},  {2000, 1000, false}, // 1x or 1.5625x (bars left and right)
    };
    std::unique_ptr<Child> child = launch("stillview", {picture});
    bool whole = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.wholeScale ? " whole" : " fit"));
        ASSERT_TRUE(resize(c.width, c.height));
        if (whole != c.wholeScale) {
            ASSERT_TRUE(key("s"));
        }
        whole = c.wholeScale;
        EXPECT_TRUE(eventuallyShows(monitor, c.wholeScale));
    }
    ASSERT_TRUE(key("Escape"));
    EXPECT_EQ(child->wait(kPatience), 0) << child->err();
}

TEST_F(WindowTest, FullScreenFillsTheXScreenAndComesBack) {
    RgbPicture monitor = capturedMonitor();
    struct Case {
        const char *what;
        std::string enterTool, enter, leave; // leave: keys
    } cases[] = {
        {"F11", "xdotool", "windowactivate --sync %w key F11", "F11"},
        {"Alt+Enter", "xdotool", "windowactivate --sync %w key alt+Return", "alt+Return"},
        {"the window manager's request", "wmctrl", "-i -r %w -b add,fullscreen", "F11"},
    };
    std::unique_ptr<Child> child = launch("stillview", {picture});
    XServer::Geometry windowed = x->geometry(window);
    const XServer::Geometry screen{0, 0, int(kScreenWidth), int(kScreenHeight)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tool(c.enterTool, c.enter));
        EXPECT_TRUE(eventually([&] { return x->geometry(window) == screen; }));
        EXPECT_TRUE(eventuallyShows(monitor, false));
        ASSERT_TRUE(key(c.leave));
        EXPECT_TRUE(eventually([&] { return x->geometry(window) == windowed; }));
        EXPECT_TRUE(eventuallyShows(monitor, false));
    }
    ASSERT_TRUE(key("Escape"));
    EXPECT_EQ(child->wait(kPatience), 0) << child->err();
}

// What a user does to the window, as the tool that does it and its words.
struct Request {
    std::string tool, words;
};
const Request kClose{"wmctrl", "-i -c %w"}; // the window manager's close button
const Request kEscape{"xdotool", "windowactivate --sync %w key Escape"};

// Esc and Q do what closing the window does: the program's Ctrl-C signal. stillview takes it.
TEST_F(WindowTest, EscQAndCtrlCEndStillviewAsClosingTheWindowDoes) {
    for (const Request &c : {kClose, kEscape, Request{"xdotool", "windowactivate --sync %w key q"},
                             Request{"xdotool", "windowactivate --sync %w key ctrl+c"}}) {
        SCOPED_TRACE(c.words);
        std::unique_ptr<Child> child = launch("stillview", {picture});
        ASSERT_TRUE(tool(c.tool, c.words));
        EXPECT_EQ(child->wait(kPatience), 0);
        EXPECT_EQ(child->out(), kStillviewOut);
        EXPECT_EQ(child->err(), "");
    }
}

// flipbook never takes Ctrl-C: the first request leaves it playing, with one line on standard
// error after a second and a hint in the title; the second ends it.
TEST_F(WindowTest, FlipbookKeepsPlayingAfterTheFirstEscOrCloseAndEndsAtTheSecond) {
    for (const Request &c : {kEscape, kClose}) {
        SCOPED_TRACE(c.words);
        std::unique_ptr<Child> child = launch("flipbook", {anim, "2"});
        std::string title = x->title(window);
        ASSERT_TRUE(tool(c.tool, c.words));
        EXPECT_TRUE(eventually([&] { return x->title(window) != title; }));
        EXPECT_NE(x->title(window).find("not answering Ctrl-C"), std::string::npos) << x->title(window);
        EXPECT_TRUE(eventually([&] { return child->err() == kHint; })) << child->err();
        EXPECT_TRUE(child->running());
        ASSERT_TRUE(tool(c.tool, c.words));
        EXPECT_EQ(child->wait(kPatience), 130);
        EXPECT_EQ(child->out(), "");
        EXPECT_EQ(child->err(), kHint + kEnding);
    }
}

// The left button reaches CIA-A wherever it is pressed in the window: flipbook ends either way.
TEST_F(WindowTest, LeftButtonInTheBlackBarsEndsFlipbookAsOnThePicture) {
    struct Case {
        const char *where;
        int x, y; // in a 2000x1000 window: the picture spans 400-1600 across
    } cases[] = {{"on the picture", 1000, 500}, {"in the left bar", 100, 500}, {"in the right bar", 1950, 900}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        std::unique_ptr<Child> child = launch("flipbook", {anim, "2"});
        ASSERT_TRUE(resize(2000, 1000));
        // Playing before the click: a press that comes while the window is still starting (as
        // under an emulator) is not what this test is about.
        EXPECT_TRUE(eventually([&] {
            std::optional<RgbPicture> shown = parseNetpbm(x->grab(x->geometry(window)));
            return shown && std::any_of(shown->rgb.begin(), shown->rgb.end(), [](uint8_t v) { return v != 0; });
        })) << "flipbook shows nothing";
        EXPECT_TRUE(child->running()) << "flipbook ended before the click";
        ASSERT_TRUE(tool("xdotool",
                         "mousemove --window %w " + std::to_string(c.x) + " " + std::to_string(c.y) + " mousedown 1"));
        EXPECT_EQ(child->wait(kPatience), 0) << child->err();
        tool("xdotool", "mouseup 1");
        EXPECT_EQ(child->out(), "VELL_IFFError value is 0\n");
    }
}

// A button already held when the window opens under the pointer is down for the program from
// the start, as CIA-A's would be: flipbook ends without a second press.
TEST_F(WindowTest, ButtonHeldBeforeTheWindowOpensEndsFlipbook) {
    // The window opens over the screen's middle: it takes most of the screen at any scale.
    ASSERT_TRUE(tool("xdotool", "mousemove " + std::to_string(kScreenWidth / 2) + " " +
                                    std::to_string(kScreenHeight / 2) + " mousedown 1"));
    std::unique_ptr<Child> child = launch("flipbook", {anim, "2"});
    int status = child->wait(kPatience);
    tool("xdotool", "mouseup 1");
    EXPECT_EQ(status, 0) << child->err();
    EXPECT_EQ(child->out(), "VELL_IFFError value is 0\n");
}

// A press that begins outside the window after it opened is not one in the window, wherever
// the pointer goes and whatever the window does meanwhile (as when another window is dragged
// across it, or its frame is): flipbook plays on, and a press in the window ends it. So also
// after a press held outside the window as it opened and let go before the window had an event
// of its own. The pictures that come to the front are counted by capture.
TEST_F(WindowTest, AButtonPressedOutsideTheWindowIsNotHeldInIt) {
    for (const bool heldAtOpening : {false, true}) {
        SCOPED_TRACE(heldAtOpening ? "held outside as the window opened" : "up as the window opened");
        ScratchDir captures;
        auto pictures = [&] { return namesIn(captures.path()).size(); };
        if (heldAtOpening) {
            ASSERT_TRUE(tool("xdotool", "mousemove 2 2 mousedown 1"));
        }
        std::unique_ptr<Child> child = launch("flipbook", {anim, "1"}, "capture=" + captures.path());
        ASSERT_TRUE(eventually([&] { return pictures() >= 6; }));
        if (heldAtOpening) {
            ASSERT_TRUE(tool("xdotool", "mouseup 1"));
            const size_t seen = pictures(); // blanks go by: the window has looked at the button
            ASSERT_TRUE(eventually([&] { return pictures() > seen + 10; }));
        }
        ASSERT_TRUE(tool("xdotool", "mousemove 2 2 mousedown 1 mousemove --window %w 200 200"));
        ASSERT_TRUE(resize(1200, 1000)); // redrawn, resized, under the held pointer
        size_t seen = pictures();
        EXPECT_TRUE(eventually([&] { return pictures() > seen + 20 || !child->running(); }));
        EXPECT_TRUE(child->running()) << "flipbook took a press outside its window as held in it";
        ASSERT_TRUE(tool("xdotool", "mouseup 1"));
        seen = pictures();
        EXPECT_TRUE(eventually([&] { return pictures() > seen + 20 || !child->running(); }));
        EXPECT_TRUE(child->running()) << "flipbook ended after the button was let go";
        ASSERT_TRUE(tool("xdotool", "mousemove --window %w 300 300 mousedown 1"));
        EXPECT_EQ(child->wait(kPatience), 0) << child->err();
        tool("xdotool", "mouseup 1");
        EXPECT_EQ(child->out(), "VELL_IFFError value is 0\n");
    }
}

// On a desktop too small for the monitor picture at 1x (768x640 on 800x600) the window opens
// smaller than 1x, wholly on the desktop, and shows the whole picture.
TEST_F(WindowTest, OnADesktopSmallerThan1xTheWindowOpensOnIt) {
    XServer small;
    ASSERT_TRUE(small.start(800, 600, true));
    RgbPicture monitor = capturedMonitor();
    std::vector<std::string> env = environment();
    for (std::string &setting : env)
        if (setting.rfind("DISPLAY=", 0) == 0) setting = "DISPLAY=" + small.display();
    Child child({builtProgram("stillview"), picture}, env);
    const unsigned long shown = small.windowOf(child.pid(), kPatience);
    ASSERT_NE(shown, 0ul) << child.err();
    XServer::Geometry g;
    EXPECT_TRUE(eventually([&] {
        g = small.geometry(shown);
        return g.width > 0 && g.width < 768 && g.height < 640;
    })) << g.width
        << "x" << g.height;
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 800);
    EXPECT_LE(g.y + g.height, 600);
    testing::AssertionResult last = testing::AssertionFailure() << "nothing grabbed";
    EXPECT_TRUE(eventually([&] {
        std::optional<RgbPicture> grabbed = parseNetpbm(small.grab(small.geometry(shown)));
        return grabbed && (last = showsPicture(*grabbed, monitor, false));
    })) << last.message();
    ASSERT_TRUE(small.tool("xdotool", "windowactivate --sync %w key Escape", shown));
    EXPECT_EQ(child.wait(kPatience), 0);
}

// Memory that runs out on the window's thread, while the program runs on a thread of its own,
// ends the run with one line and exit code 1, as anywhere else: the machine is not taken down
// under the program (which waited on it for ever then). The allocation that fails is the
// window's frame: 768x640 pixels of 4 bytes.
TEST_F(WindowTest, MemoryThatRunsOutOnTheWindowsThreadEndsTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(VELLUM_TEST_EMULATOR)
    GTEST_SKIP() << "a library loaded before the C library (LD_PRELOAD) needs a plain build on this CPU";
#endif
    std::vector<std::string> env = environment();
    env.push_back("LD_PRELOAD=" VELLUM_FAIL_MALLOC);
    env.push_back("FAIL_MALLOC_SIZE=1966080");
    Child child({builtProgram("flipbook"), anim, "2"}, env);
    EXPECT_EQ(child.wait(kPatience), 1) << child.err();
    EXPECT_EQ(child.out(), "");
    EXPECT_NE(child.err().find("display: not enough memory to go on"), std::string::npos) << child.err();
}

// F12 writes the monitor picture at 1x into the current folder, each time under a new name,
// never over a file that is there, and says the name on standard error.
TEST_F(WindowTest, F12WritesTheMonitorPictureIntoANewFileEachTime) {
    RgbPicture monitor = capturedMonitor();
    ScratchDir shots;
    writeFile(shots.file("stillview-0001.png"), std::string_view("mine"));
    std::unique_ptr<Child> child = launch("stillview", {picture}, "", shots.path());
    ASSERT_TRUE(eventuallyShows(monitor, false));
    for (const char *name : {"stillview-0002.png", "stillview-0003.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(key("F12"));
        EXPECT_TRUE(eventually([&] { return child->err().find(name) != std::string::npos; })) << child->err();
        EXPECT_TRUE(readPng(shots.file(name)) == monitor) << "the screenshot is not the monitor picture";
    }
    EXPECT_EQ(readText(shots.file("stillview-0001.png")), "mine");
    EXPECT_EQ(namesIn(shots.path()),
              (std::vector<std::string>{"stillview-0001.png", "stillview-0002.png", "stillview-0003.png"}));
    ASSERT_TRUE(key("Escape"));
    EXPECT_EQ(child->wait(kPatience), 0) << child->err();
    EXPECT_EQ(child->err(), "display: screenshot stillview-0002.png\ndisplay: screenshot stillview-0003.png\n");
}

// An F12 screenshot that cannot be written says so in one line, naming the folder rather than
// the file it was writing, and the program goes on.
TEST_F(WindowTest, AScreenshotThatCannotBeWrittenSaysWhy) {
    ScratchDir scratch;
    const std::string gone = scratch.file("gone");
    std::filesystem::create_directory(gone);
    std::unique_ptr<Child> child = launch("stillview", {picture}, "", gone);
    std::filesystem::remove(gone); // the program's current folder
    ASSERT_TRUE(key("F12"));
    const std::string line = "display: no screenshot: cannot write a picture into the current folder: No such file or "
                             "directory\n";
    EXPECT_TRUE(eventually([&] { return child->err() == line; })) << child->err();
    ASSERT_TRUE(key("Escape"));
    EXPECT_EQ(child->wait(kPatience), 0) << child->err();
    EXPECT_EQ(child->out(), kStillviewOut);
}

// P stops the blanks: flipbook's WaitTOF waits and its picture holds; N gives one blank, so at
// delay 1 one more picture comes to the front; P again plays on. The pictures that come to the
// front are counted by capture.
TEST_F(WindowTest, PPausesTheMachineNStepsOneBlankAndPResumes) {
    ScratchDir captures;
    auto pictures = [&] {
        size_t count = 0;
        for (const std::string &name : namesIn(captures.path())) count += name.rfind("front-", 0) == 0;
        return count;
    };
    std::unique_ptr<Child> child = launch("flipbook", {anim, "1"}, "capture=" + captures.path());
    ASSERT_TRUE(eventually([&] { return pictures() >= 3; }));
    ASSERT_TRUE(key("p"));
    ASSERT_TRUE(eventually([&] { return x->title(window).ends_with(" \u2014 paused"); })) << x->title(window);
    const size_t held = pictures();
    // The last picture shown before the pause may still be on its way to the screen (a slow
    // renderer, qemu): the window settles, and no picture comes to the front meanwhile.
    std::string first;
    EXPECT_TRUE(eventually([&] {
        std::string a = x->grab(x->geometry(window)), b = x->grab(x->geometry(window));
        first = a;
        return !a.empty() && a == b;
    })) << "the picture changed while paused";
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(pictures(), held) << "a picture came to the front while paused";
    for (size_t step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(key("n"));
        ASSERT_TRUE(eventually([&] { return pictures() != held + step - 1; }));
        EXPECT_EQ(pictures(), held + step) << "N gave more than one blank";
    }
    ASSERT_TRUE(key("p"));
    EXPECT_TRUE(eventually([&] { return pictures() > held + 10; }));
    EXPECT_FALSE(x->title(window).ends_with("paused")) << x->title(window);
}

// 1-4 size the window to that many times the monitor picture (768x640), the largest whole
// scale that fits on the screen when that one does not (4x is 3072 wide, the screen 2560).
TEST_F(WindowTest, DigitKeysSetAWholeScale) {
    struct Case {
        const char *key;
        int width, height;
    } cases[] = {{"1", 768, 640}, {"2", 1536, 1280}, {"3", 2304, 1920}, {"1", 768, 640}, {"4", 2304, 1920}};
    RgbPicture monitor = capturedMonitor();
    std::unique_ptr<Child> child = launch("stillview", {picture});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(key(c.key));
        EXPECT_TRUE(eventually([&] {
            XServer::Geometry g = x->geometry(window);
            return g.width == c.width && g.height == c.height;
        })) << x->geometry(window).width
            << "x" << x->geometry(window).height;
        EXPECT_TRUE(eventuallyShows(monitor, true));
    }
}

// A run that ends before its first screen (a usage error, a missing file) maps no window. The
// root window's substructure events are logged by xev; a change of a root property marks in the
// log where the X server stands, so the log is read only once it holds all that came before.
TEST_F(WindowTest, RunsThatEndBeforeAScreenMapNoWindow) {
    const std::string log = scratch.file("xev.log");
    const std::vector<std::string> onServer = {"DISPLAY=" + x->display()};
    Child xev({"sh", "-c", "exec stdbuf -oL xev -root -event substructure -event property > \"$0\"", log}, onServer);
    auto seen = [&](const std::string &event) {
        std::string text = readText(log);
        size_t count = 0;
        for (size_t at = 0; (at = text.find(event + " event", at)) != std::string::npos; ++at) ++count;
        return count;
    };
    auto mark = [&](size_t marks) {
        return eventually([&] {
            if (seen("PropertyNotify") >= marks) return true;
            runProcess({"xprop", "-root", "-f", "VELLUM_MARK", "8s", "-set", "VELLUM_MARK", std::to_string(marks)},
                       onServer);
            return false;
        });
    };
    ASSERT_TRUE(mark(1)) << "xev does not listen";
    struct Case {
        std::vector<std::string> arguments;
        std::string says; // on standard output
    } cases[] = {{{}, "Usage: "}, {{scratch.file("missing.iff")}, "Can't open file"}};
    for (const Case &c : cases) {
        std::vector<std::string> argv = {builtProgram("stillview")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProcessResult run = runProcess(argv, environment());
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out << run.err;
    }
    ASSERT_TRUE(mark(2));
    EXPECT_EQ(seen("MapNotify"), 0u) << "a run that ended before its screen mapped a window";
    // And a run that shows its screen is seen to map one.
    std::unique_ptr<Child> child = launch("stillview", {picture});
    EXPECT_TRUE(eventually([&] { return seen("MapNotify") > 0; })) << "xev saw no map of a window that shows";
    ASSERT_TRUE(key("Escape"));
    EXPECT_EQ(child->wait(kPatience), 0) << child->err();
}

} // namespace
