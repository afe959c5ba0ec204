/*
 * Turns Ctrl-C into a signal for the running program and ends the process when a second one comes
 * while the first is still pending. SIGINT either becomes a byte in a pipe, for a reader that
 * drains it and calls the policy object, or is answered inside the handler once an Exec is
 * published in the atomic pointer. Both paths judge "untaken" by the signal bit still being set in
 * Exec.
 */
#include "host/display/break_policy.h"

#include "host/exec/exec.h"

#include <dos/dos.h>

#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace host::display {
namespace {

constexpr int kUntakenExitCode = 130;
constexpr const char *kAgainLine = "display: Ctrl-C again, and the program has not taken the first: ending it\n";
constexpr const char *kHeadlessHintLine = "display: the program has not taken Ctrl-C; another Ctrl-C ends it\n";
constexpr const char *kWindowHintLine =
    "display: the program has not taken Ctrl-C; another Ctrl-C or closing the window ends it\n";

} // namespace

namespace terminal_break {
namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previous, previousAlarm;
std::atomic<Exec *> answering{nullptr};
volatile sig_atomic_t hinted = 0;
bool alarmHandled = false;

// Standard error from a signal handler: write(2) alone.
void writeLine(const char *line) {
    size_t left = strlen(line);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, line, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        line += n;
        left -= size_t(n);
    }
}

// The result of signal() is read as what was pending before this call, so a set bit means the
// earlier Ctrl-C is untaken. It may run inside a handler, hence _exit and plain write instead of
// exit and stdio.
void answer(Exec &exec) {
    if (exec.signal(SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) {
        writeLine(kAgainLine);
        _exit(kUntakenExitCode);
    }
    if (!hinted) alarm(unsigned(BreakPolicy::kPatience.count()));
}

void onAlarm(int) {
    // The interrupted code may be about to read errno, so the handler must leave it unchanged.
    const int saved = errno;
    Exec *exec = answering.load();
    if (exec && !hinted && (exec->pendingSignals() & SIGBREAKF_CTRL_C)) {
        hinted = 1;
        writeLine(kHeadlessHintLine);
    }
    errno = saved;
}

void onInterrupt(int) {
    const int saved = errno;
    if (Exec *exec = answering.load()) {
        answer(*exec);
    } else {
        char byte = 'c';
        ssize_t ignored = write(pipeFds[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

} // namespace

void watch() {
    if (pipeFds[0] >= 0) return;
    // Non-blocking at both ends: a full pipe cannot hang the handler, and take() stops once the
    // pipe is empty.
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
    // Cancels the alarm before the old SIGALRM action returns; by default that signal would end
    // the process.
    stopAnswering();
    if (alarmHandled) sigaction(SIGALRM, &previousAlarm, nullptr);
    alarmHandled = false;
    sigaction(SIGINT, &previous, nullptr);
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

int fd() { return pipeFds[0]; }

unsigned take() {
    char bytes[64];
    unsigned taken = 0;
    ssize_t got;
    while (pipeFds[0] >= 0 && (got = read(pipeFds[0], bytes, sizeof bytes)) > 0) taken += unsigned(got);
    return taken;
}

void answerInHandler(Exec &exec) {
    if (pipeFds[0] < 0) return; // not watched: SIGINT keeps its own way
    if (!alarmHandled) {
        struct sigaction action {};
        action.sa_handler = onAlarm;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previousAlarm);
        alarmHandled = true;
    }
    // Published before the pipe is drained: a SIGINT arriving between the two steps is answered by
    // the handler instead of lying unread. Several waiting bytes count as one Ctrl-C.
    answering = &exec;
    if (take()) answer(exec);
}

void stopAnswering() {
    if (!answering.exchange(nullptr)) return;
    alarm(0);
}

} // namespace terminal_break

void BreakPolicy::request(Clock::time_point now) {
    if (exec_.signal(SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C) {
        fputs(kAgainLine, stderr);
        _exit(kUntakenExitCode);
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
    // With a request at 10.0 s, a call at 10.9 s prints nothing and one at 11.0 s prints the hint.
    if (!hinted_ && now - sentAt_ >= kPatience) {
        hinted_ = true;
        fputs(window_ ? kWindowHintLine : kHeadlessHintLine, stderr);
    }
    return true;
}

} // namespace host::display
