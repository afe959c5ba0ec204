// The display hardware's life: install (libraries, CIA-A, Ctrl-C, the backend), the hardware
// loop on the process's first thread, shutdown.
#include "host/display/display.h"

#include "host/display/cia.h"
#include "host/display/installed.h"
#include "host/display/libraries.h"
#include "host/display/window.h"
#include "host/exec/exec.h"
#include "host/exec/options.h"

#include <dos/dos.h>

#include <chrono>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace host::display {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(20000); // PAL: 50 vertical blanks a second

struct Installed {
    std::unique_ptr<Hardware> hardware;
    GraphicsLibrary graphics;
    IntuitionLibrary intuition;
    std::unique_ptr<Window> window;
    std::vector<Rgb> frame;
};
std::unique_ptr<Installed> installed;

// SIGINT only writes a byte into a pipe (async-signal-safe); the hardware loop reads it and
// sends the program its Ctrl-C.
int breakPipe[2] = {-1, -1};
struct sigaction previousInterrupt;

void onInterrupt(int) {
    int saved = errno;
    char byte = 'c';
    ssize_t ignored = write(breakPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

// A program that never waits for Ctrl-C (flipbook ends only on the mouse button) would leave the
// user no way out: a second Ctrl-C while the first is still untaken ends the process.
void sendBreak() {
    Exec *exec = Exec::current();
    if (!exec || !(exec->signal(SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C)) return;
    fprintf(stderr, "display: Ctrl-C again, and the program has not taken the first: ending it\n");
    _exit(130);
}

// True when Ctrl-C came from the terminal since the last call.
bool takeInterrupts() {
    char bytes[64];
    bool any = false;
    while (breakPipe[0] >= 0 && read(breakPipe[0], bytes, sizeof bytes) > 0) any = true;
    return any;
}

void catchInterrupts() {
    if (pipe2(breakPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        perror("display: cannot watch for Ctrl-C");
        breakPipe[0] = breakPipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previousInterrupt);
}

void releaseInterrupts() {
    if (breakPipe[0] < 0) return;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    close(breakPipe[0]);
    close(breakPipe[1]);
    breakPipe[0] = breakPipe[1] = -1;
}

void runWindow(Installed &in, const std::atomic<bool> &programDone) {
    auto next = Clock::now();
    while (!programDone) {
        in.hardware->composeDisplay(in.frame.data());
        in.window->present(in.frame.data());
        in.hardware->verticalBlank();
        next += kFrame;
        auto now = Clock::now();
        if (next < now) next = now; // fallen behind: do not race to catch up
        do {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
            Window::Input input = in.window->poll(unsigned(left > 0 ? left : 0));
            cia::setMouseButton(input.buttonDown);
            if (input.breakRequested || takeInterrupts()) sendBreak();
            now = Clock::now();
        } while (now < next && !programDone);
    }
}

void runHeadless(const std::atomic<bool> &programDone) {
    while (!programDone) {
        struct pollfd watch {breakPipe[0], POLLIN, 0};
        poll(&watch, breakPipe[0] >= 0 ? 1 : 0, 20);
        if (takeInterrupts()) sendBreak();
    }
}

} // namespace

void install(Exec &exec, const Options &options) {
    shutdown();
    auto in = std::make_unique<Installed>();
    Monitor monitor = Monitor::forDisplay(options.columns, options.rows);
    if (options.display != Options::Display::Headless) {
        std::string error;
        in->window = Window::open(monitor, error);
        if (!in->window && options.display == Options::Display::Window) {
            fprintf(stderr, "display: cannot open a window: %s\n", error.c_str());
            exit(1);
        }
        if (!in->window) fprintf(stderr, "display: no display can be opened (%s); running headless\n", error.c_str());
    }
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

    std::string error;
    if (!cia::install(cia::Buttons{options.buttonDown, options.buttonAfter}, error))
        fprintf(stderr, "display: %s\n", error.c_str());
    catchInterrupts();
    installed = std::move(in);
}

void run(const std::atomic<bool> &programDone) {
    if (!installed) return;
    if (installed->window) runWindow(*installed, programDone);
    else runHeadless(programDone);
    installed->hardware->stopPacing();
}

void shutdown() {
    if (!installed) return;
    releaseInterrupts();
    cia::uninstall();
    installed.reset();
}

Hardware *installedHardware() { return installed ? installed->hardware.get() : nullptr; }

} // namespace host::display
