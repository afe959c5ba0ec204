// The display hardware's life: install (libraries, CIA-A, Ctrl-C, the backend), the hardware
// loop on the process's first thread, shutdown.
#include "host/display/display.h"

#include "host/display/break_policy.h"
#include "host/display/cia.h"
#include "host/display/installed.h"
#include "host/display/libraries.h"
#include "host/display/window.h"
#include "host/exec/exec.h"
#include "host/exec/options.h"

#include <chrono>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace host::display {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(20000); // PAL: 50 vertical blanks a second

struct Installed {
    Installed(Exec &exec, bool window) : exec(exec), breaks(exec, window) {}
    Exec &exec;
    BreakPolicy breaks;
    std::string title;
    std::unique_ptr<Hardware> hardware;
    GraphicsLibrary graphics;
    IntuitionLibrary intuition;
    std::unique_ptr<Window> window;
    std::vector<Rgb> frame;
};
std::unique_ptr<Installed> installed;

// The title: the program's own name (its path left out) and its arguments, each quoted when the
// shell would need it to be read back as one.
std::string titleOf(const std::vector<std::string> &command) {
    std::string title;
    for (size_t i = 0; i < command.size(); ++i) {
        std::string word = i ? command[i] : command[i].substr(command[i].rfind('/') + 1);
        bool plain = !word.empty() && word.find_first_of(" \t'\"\\$`") == std::string::npos;
        for (char &c : word)
            if (uint8_t(c) < 0x20 || c == 0x7f) c = '?';
        if (!title.empty()) title += ' ';
        title += plain ? word : "'" + word + "'";
    }
    return title.empty() ? "vellum display" : title;
}

constexpr const char *kUntakenHint = " (not answering Ctrl-C: another Ctrl-C or close ends it)";

void runWindow(Installed &in, const std::atomic<bool> &programDone) {
    Window &window = *in.window;
    bool redraw = false, hinted = false;
    auto next = Clock::now();
    while (!programDone) {
        // At most one picture a blank, and only one that may differ from the last shown.
        if (in.hardware->takeChanged()) {
            in.hardware->composeDisplay(in.frame.data());
            window.present(in.frame.data());
        } else if (redraw) {
            window.redraw();
        }
        redraw = false;
        in.hardware->verticalBlank();
        auto now = Clock::now();
        bool untaken = in.breaks.untaken(now);
        if (untaken != hinted) {
            hinted = untaken;
            window.setTitle(in.title + (untaken ? kUntakenHint : ""));
        }
        next += kFrame;
        if (next < now) next = now; // fallen behind: do not race to catch up
        do {
            // Rounded up: a wait of 0 ms would spin through the blank's last millisecond.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            Window::Input input = window.poll(unsigned(left > 0 ? left : 0));
            cia::setMouseButton(input.buttonDown);
            redraw |= input.redraw;
            now = Clock::now();
            for (unsigned i = 0; i < input.breakRequests; ++i) in.breaks.request(now);
            if (terminal_break::take()) in.breaks.request(now);
        } while (now < next && !programDone);
    }
}

void runHeadless(Installed &in, const std::atomic<bool> &programDone) {
    while (!programDone) {
        int fd = terminal_break::fd();
        struct pollfd watch = {fd, POLLIN, 0};
        poll(&watch, fd >= 0 ? 1 : 0, 20);
        auto now = Clock::now();
        if (terminal_break::take()) in.breaks.request(now);
        in.breaks.untaken(now);
    }
}

} // namespace

void install(Exec &exec, const Options &options, const std::vector<std::string> &command) {
    shutdown();
    Monitor monitor = Monitor::forDisplay(options.columns, options.rows);
    std::string title = titleOf(command);
    std::unique_ptr<Window> window;
    if (options.display != Options::Display::Headless) {
        std::string error;
        window = Window::open(monitor, title, error);
        if (!window && options.display == Options::Display::Window) {
            fprintf(stderr, "display: cannot open a window: %s\n", error.c_str());
            exit(1);
        }
        if (!window) fprintf(stderr, "display: no display can be opened (%s); running headless\n", error.c_str());
    }
    auto in = std::make_unique<Installed>(exec, window != nullptr);
    in->title = title;
    in->window = std::move(window);
    if (in->window) in->frame.resize(monitor.pixels());

    HardwareSettings settings;
    settings.columns = options.columns;
    settings.rows = options.rows;
    settings.captureDir = options.capture;
    settings.paced = in->window != nullptr;
    in->hardware = std::make_unique<Hardware>(settings);
    makeGraphics(in->graphics, *in->hardware, options.columns, options.rows, options.viewDx);
    makeIntuition(in->intuition, *in->hardware);
    addLibraries(exec, in->graphics, in->intuition);
    Hardware *hardware = in->hardware.get();
    exec.setEmulationWatcher([hardware] { hardware->markChanged(); });

    std::string error;
    if (!cia::install(cia::buttonsFor(options), error)) fprintf(stderr, "display: %s\n", error.c_str());
    terminal_break::watch();
    installed = std::move(in);
}

void run(const std::atomic<bool> &programDone) {
    if (!installed) return;
    if (installed->window) runWindow(*installed, programDone);
    else runHeadless(*installed, programDone);
    installed->hardware->stopPacing();
}

void shutdown() {
    if (!installed) return;
    terminal_break::unwatch();
    installed->exec.setEmulationWatcher(nullptr);
    cia::uninstall();
    installed.reset();
}

Hardware *installedHardware() { return installed ? installed->hardware.get() : nullptr; }

} // namespace host::display
