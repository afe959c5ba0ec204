// The display hardware's life: install (libraries, CIA-A, Ctrl-C, the backend), the hardware
// loop on the process's first thread, shutdown.
#include "host/display/display.h"

#include "host/display/break_policy.h"
#include "host/display/capture.h"
#include "host/display/cia.h"
#include "host/display/libraries.h"
#include "host/display/title.h"
#include "host/display/window.h"
#include "host/exec/exec.h"
#include "host/exec/options.h"

#include <chrono>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace host::display {

struct Installed {
    Installed(Exec &exec, bool window) : exec(exec), breaks(exec, window) {}
    ~Installed() {
        if (wakeFd >= 0) close(wakeFd);
    }
    Exec &exec;
    BreakPolicy breaks;
    std::vector<std::string> command;
    std::string commandTitle;
    Options::Display asked = Options::Display::Window;
    bool paced = false;      // a window's blanks, 50 a second
    bool wantWindow = false; // a window opens with the first screen
    std::unique_ptr<Hardware> hardware;
    GraphicsLibrary graphics;
    IntuitionLibrary intuition;
    std::unique_ptr<Window> window;
    std::vector<Rgb> frame; // the picture the window shows
    int wakeFd = -1;        // readable once the program has ended
};

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(20000); // PAL: 50 vertical blanks a second

constexpr const char *kUntakenHint = " (not answering Ctrl-C: another Ctrl-C or close ends it)";
constexpr const char *kHeadlessHint = "to run without one: AMIHOST_OPTIONS=display=headless";

// The title as it stands: the command, the front screen's facts, paused, the Ctrl-C hint.
struct TitleState {
    bool haveFacts = false;
    ScreenFacts facts;
    bool paused = false, untaken = false;
    bool operator==(const TitleState &) const = default;
};

std::string titleOf(const Installed &in, const TitleState &state) {
    std::string title = in.commandTitle;
    if (state.haveFacts) title += " \u2014 " + screenFacts(state.facts);
    if (state.paused) title += " \u2014 paused";
    if (state.untaken) title += kUntakenHint;
    return title;
}

// Waits up to `ms` for SIGINT or the program's end, when there is no window to wait on.
void waitQuietly(const Installed &in, int ms) {
    struct pollfd watch[2] = {{in.wakeFd, POLLIN, 0}, {terminal_break::fd(), POLLIN, 0}};
    poll(watch, 2, ms);
}

void openWindow(Installed &in, const TitleState &state) {
    in.wantWindow = false;
    std::string error;
    in.window = Window::open(in.hardware->monitor(), titleOf(in, state), error);
    if (in.window) {
        in.frame.resize(in.hardware->monitor().pixels());
        in.hardware->markChanged();
        return;
    }
    if (in.asked == Options::Display::Window) {
        fprintf(stderr, "display: no window can be opened: %s; %s\n", error.c_str(), kHeadlessHint);
        fflush(stdout);
        _exit(2);
    }
    fprintf(stderr, "display: no window can be opened (%s); running without one\n", error.c_str());
}

void takeScreenshot(const Installed &in) {
    std::string stem = in.command.empty() ? "" : in.command[0].substr(in.command[0].rfind('/') + 1);
    std::string name, error;
    if (writeScreenshot(stem.empty() ? "vellum" : stem, in.hardware->monitor(), in.frame.data(), name, error))
        fprintf(stderr, "display: screenshot %s\n", name.c_str());
    else fprintf(stderr, "display: no screenshot: %s\n", error.c_str());
}

void runPaced(Installed &in, const std::atomic<bool> &programDone) {
    bool redraw = false;
    unsigned steps = 0;
    TitleState shownTitle, title;
    auto next = Clock::now();
    while (!programDone) {
        title.haveFacts = in.hardware->frontFacts(title.facts);
        if (in.wantWindow && title.haveFacts) {
            openWindow(in, title);
            shownTitle = title;
        }
        if (in.window) {
            // At most one picture a blank, and only one that may differ from the last shown.
            if (in.hardware->takeChanged()) {
                in.hardware->composeDisplay(in.frame.data());
                in.window->present(in.frame.data());
            } else if (redraw) {
                in.window->redraw();
            }
        }
        redraw = false;
        // Paused, the machine has no blanks: WaitTOF waits, and only N gives it one.
        if (!title.paused || steps) in.hardware->verticalBlank();
        steps = 0;
        auto now = Clock::now();
        title.untaken = in.breaks.untaken(now);
        if (in.window && title != shownTitle) {
            shownTitle = title;
            in.window->setTitle(titleOf(in, title));
        }
        next += kFrame;
        if (next < now) next = now; // fallen behind: do not race to catch up
        do {
            // Rounded up: a wait of 0 ms would spin through the blank's last millisecond.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            unsigned wait = unsigned(left > 0 ? left : 0);
            if (in.window) {
                Window::Input input = in.window->poll(wait);
                cia::setMouseButton(input.buttonDown);
                redraw |= input.redraw;
                now = Clock::now();
                for (unsigned i = 0; i < input.breakRequests; ++i) in.breaks.request(now);
                for (unsigned i = 0; i < input.screenshots; ++i) takeScreenshot(in);
                if (input.pauses % 2) title.paused = !title.paused;
                if (title.paused) steps += input.steps;
            } else {
                waitQuietly(in, int(wait));
                now = Clock::now();
            }
            for (unsigned n = terminal_break::take(); n > 0; --n) in.breaks.request(now);
        } while (now < next && !programDone);
    }
}

void runHeadless(Installed &in, const std::atomic<bool> &programDone) {
    bool untaken = false;
    while (!programDone) {
        // Woken by SIGINT or the program's end; only an untaken Ctrl-C has a time to keep.
        waitQuietly(in, untaken ? 20 : -1);
        auto now = Clock::now();
        for (unsigned n = terminal_break::take(); n > 0; --n) in.breaks.request(now);
        untaken = in.breaks.untaken(now);
    }
}

[[noreturn]] void endOnCaptureFailure(const std::string &error) {
    fprintf(stderr, "capture: %s; the run ends (exit code %d)\n", error.c_str(), kCaptureFailedExit);
    fflush(stdout);
    _exit(kCaptureFailedExit);
}

} // namespace

Display::Display(Exec &exec, const Options &options, const std::vector<std::string> &command, std::string &error) {
    bool window = false;
    if (options.display != Options::Display::Headless) {
        std::string why;
        window = Window::available(why);
        if (!window && options.display == Options::Display::Window) {
            error = "display: no window can be opened: " + why + "; " + kHeadlessHint;
            return;
        }
        if (!window) fprintf(stderr, "display: no window can be opened (%s); running headless\n", why.c_str());
    }
    HardwareSettings settings = settingsFor(options);
    settings.paced = window;
    if (!options.capture.empty()) {
        settings.capture = std::make_shared<CaptureFolder>();
        if (!settings.capture->open(options.capture, options.captureDisplay, error)) {
            error = "capture: " + error;
            return;
        }
        settings.onCaptureFailure = endOnCaptureFailure;
    }

    // The button register's page: without it, the first read of it would end the process.
    if (!cia::install(cia::buttonsFor(options), error)) {
        error = "display: " + error;
        setUpFailed_ = true;
        return;
    }

    auto in = std::make_unique<Installed>(exec, window);
    if (window) { // the title and the screenshots' names: a headless run has neither
        in->command = command;
        in->commandTitle = commandTitle(command);
    }
    in->asked = options.display;
    in->paced = in->wantWindow = window;
    in->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    in->hardware = std::make_unique<Hardware>(settings);
    makeGraphics(in->graphics, *in->hardware, options.columns, options.rows, options.viewDx);
    makeIntuition(in->intuition, *in->hardware);
    addLibraries(exec, in->graphics, in->intuition);
    Hardware *hardware = in->hardware.get();
    exec.setEmulationWatcher([hardware] { hardware->markChanged(); });

    terminal_break::watch();
    installed_ = std::move(in);
}

void Display::run(const std::atomic<bool> &programDone) {
    if (!installed_) return;
    terminal_break::stopAnswering(); // the loop watches from here
    if (installed_->paced) runPaced(*installed_, programDone);
    else runHeadless(*installed_, programDone);
    installed_->hardware->stopPacing();
}

void Display::answerBreaksInHandler() {
    if (installed_ && !installed_->paced) terminal_break::answerInHandler(installed_->exec);
}

bool Display::windowed() const { return installed_ && installed_->paced; }

void Display::wake() {
    if (installed_ && installed_->wakeFd >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(installed_->wakeFd, &one, sizeof one);
        (void)ignored;
    }
    Window::wake();
}

Display::~Display() {
    if (!installed_) return;
    terminal_break::unwatch();
    installed_->exec.setEmulationWatcher(nullptr);
    cia::uninstall();
}

Hardware &Display::hardware() { return *installed_->hardware; }

} // namespace host::display
