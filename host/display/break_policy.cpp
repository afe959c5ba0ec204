/*
 * A SIGINT travels from the signal handler through a non-blocking pipe to whoever polls fd() and
 * calls take(), so no real work happens in signal context. BreakPolicy separately turns each
 * request into an Exec signal and uses the pending signals to learn when the program has taken it.
 * A read end of -1 marks the unwatched state, which makes repeated watch() and unwatch() calls
 * harmless.
 */
#include "host/display/break_policy.h"

#include "host/exec/exec.h"

#include <dos/dos.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace host::display {
namespace terminal_break {
namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previous;

void onInterrupt(int) {
    int saved = errno;
    char byte = 'c';
    // A full pipe makes this fail instead of blocking, and the bytes already in it still report
    // the break.
    ssize_t ignored = write(pipeFds[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

void watch() {
    if (pipeFds[0] >= 0) return;
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        perror("display: cannot watch for Ctrl-C");
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);
}

void unwatch() {
    if (pipeFds[0] < 0) return;
    // The old handler returns before the pipe closes, so a late SIGINT cannot write to a closed
    // descriptor.
    sigaction(SIGINT, &previous, nullptr);
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

int fd() { return pipeFds[0]; }

bool take() {
    char bytes[64];
    bool any = false;
    while (pipeFds[0] >= 0 && read(pipeFds[0], bytes, sizeof bytes) > 0) any = true;
    return any;
}

} // namespace terminal_break

void BreakPolicy::request(Clock::time_point now) {
    if (exec_.signal(SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) {
        fprintf(stderr, "display: Ctrl-C again, and the program has not taken the first: ending it\n");
        // 130 is 128 plus SIGINT's number, 2.
        _exit(130);
    }
    waiting_ = true;
    sentAt_ = now;
}

bool BreakPolicy::untaken(Clock::time_point now) {
    if (!waiting_) return false;
    if (!(exec_.pendingSignals() & SIGBREAKF_CTRL_C)) {
        waiting_ = false;
        return false;
    }
    if (!hinted_ && now - sentAt_ >= kPatience) {
        hinted_ = true;
        fprintf(stderr, "display: the program has not taken Ctrl-C; %s ends it\n",
                window_ ? "another Ctrl-C or closing the window" : "another Ctrl-C");
    }
    return true;
}

} // namespace host::display
