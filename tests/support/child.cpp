/*
 * Forks and execs a command with its standard input and output on pipes and its standard error in
 * a temporary file. Output moves from the pipe into `out_` only while a caller is inside
 * `waitForLine` or one of the `wait` methods, which alternate short reads with checks of whether
 * the child has ended. `running` does that check, and it also reaps the child and keeps the exit
 * code in `status_` for later calls. With an emulator configured, the command is rewritten before
 * the fork.
 */
#include "support/child.h"

#include "support/file_io.h"

#include <chrono>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

#ifdef VELLUM_TEST_EMULATOR
// Where the program stands in `argv`: behind the runners that tests put before it ("timeout
// DURATION", "env [-C DIR] [NAME=VALUE]...", "prlimit --LIMIT=N..."), else first.
size_t programIndex(const std::vector<std::string> &argv) {
    size_t i = 0;
    // Runners can be nested, so each pass skips one with its options. For {"env", "-C", "/tmp",
    // "A=1", "prog"}, "-C" takes "/tmp" with it, "A=1" is skipped as an assignment, and "prog"
    // ends the loop at index 4.
    while (i < argv.size()) {
        if (argv[i] == "timeout") {
            for (++i; i < argv.size() && argv[i].starts_with('-'); ++i) {
            }
            ++i; // the duration
        } else if (argv[i] == "prlimit") {
            for (++i; i < argv.size() && argv[i].starts_with('-'); ++i) {
            }
        } else if (argv[i] == "env") {
            for (++i; i < argv.size() && (argv[i].starts_with('-') || argv[i].find('=') != std::string::npos); ++i)
                if (argv[i] == "-C" || argv[i] == "-u") ++i; // and its operand
        } else {
            break;
        }
    }
    return i;
}
#endif

// In a cross build whose tests run under an emulator (qemu-aarch64), a program of this build's
// own CPU runs under it too, also behind a runner; the host's tools (netpbm, ffmpeg, Xvfb,
// timeout) run as they are.
std::vector<std::string> withEmulator(const std::vector<std::string> &argv) {
#ifdef VELLUM_TEST_EMULATOR
#if defined(__aarch64__)
    constexpr unsigned kOwnMachine = 183; // EM_AARCH64
#else
    constexpr unsigned kOwnMachine = 62; // EM_X86_64
#endif
    const size_t i = programIndex(argv);
    if (i >= argv.size()) return argv;
    unsigned char header[20] = {};
    // No PATH lookup here: a bare name that is no file in the current directory fails to open and
    // runs unchanged.
    FILE *file = fopen(argv[i].c_str(), "rb");
    size_t got = file ? fread(header, 1, sizeof header, file) : 0;
    if (file) fclose(file);
    bool elf = got == sizeof header && memcmp(header,
                                              "\x7f"
                                              "ELF",
                                              4) == 0;
    // Bytes 18 and 19 hold the ELF machine number, low byte first: 0xB7 0x00 gives 183.
    if (elf && unsigned(header[18] | header[19] << 8) == kOwnMachine) {
        std::vector<std::string> run(argv.begin(), argv.begin() + long(i));
        run.push_back(VELLUM_TEST_EMULATOR);
        run.insert(run.end(), argv.begin() + long(i), argv.end());
        return run;
    }
#endif
    return argv;
}

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int remainingMs(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}
} // namespace

Child::Child(const std::vector<std::string> &command, const std::vector<std::string> &environment) {
    std::vector<std::string> argv = withEmulator(command);
    // A writable array, since mkstemp replaces the X's in place; `errPath_` is copied afterwards.
    char path[] = "/tmp/child_err_XXXXXX";
    int errFd = mkstemp(path);
    errPath_ = path;
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) abort();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(errFd, 2);
        // If the child kept its copy of `toChild[1]`, it would never see the end of its own input.
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], errFd}) close(fd);
        for (const std::string &entry : environment) {
            // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to empty.
            size_t equals = entry.find('=');
            if (equals == std::string::npos) unsetenv(entry.c_str());
            else setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Descriptor 2 is already the temporary file, so this message shows up in `err`.
        dprintf(2, "cannot start %s: %s\n", args[0], strerror(errno));
        // Not exit(), which would run the test process's exit handlers and flush its copied stdio
        // buffers a second time.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    close(errFd);
    in_ = toChild[1];
    outPipe_ = fromChild[0];
    // Lets `readAvailable` drain the pipe until it is empty without blocking there.
    fcntl(outPipe_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (outPipe_ >= 0) close(outPipe_);
    unlink(errPath_.c_str());
}

// Waits up to `timeoutMs` for the first data, then takes all that is there; read gives -1 on an
// empty pipe and 0 at its end, and both stop the loop.
void Child::readAvailable(int timeoutMs) {
    struct pollfd watch = {outPipe_, POLLIN, 0};
    if (poll(&watch, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(outPipe_, buffer, sizeof buffer)) > 0) out_.append(buffer, size_t(n));
}

bool Child::waitForLine(const std::string &line, int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Searches everything collected so far, so a line printed before this call matches too.
        std::istringstream lines(out_);
        for (std::string l; std::getline(lines, l);)
            if (l == line) return true;
        if (Clock::now() >= end) return false;
        // The child may have printed the line and ended after the last read, so the pipe is
        // drained and searched once more.
        if (!running()) {
            readAvailable(0);
            std::istringstream rest(out_);
            for (std::string l; std::getline(rest, l);)
                if (l == line) return true;
            return false;
        }
        readAvailable(std::min(remainingMs(end), 50));
    }
}

void Child::writeLine(const std::string &line) {
    std::string text = line + "\n";
    ssize_t ignored = write(in_, text.data(), text.size());
    (void)ignored;
}

void Child::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

void Child::signal(int sig) { kill(pid_, sig); }

bool Child::running() {
    // A child can be reaped only once, so later calls answer from `status_`; -1 means not reaped
    // yet.
    if (status_ >= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // Exit code 3 stays 3; death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int Child::wait(int timeoutMs) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running()) {
        if (Clock::now() >= end) return -1;
        // Reading while waiting keeps the pipe from filling up, which would block the child in a
        // write and keep it from ending.
        readAvailable(std::min(remainingMs(end), 20));
    }
    readAvailable(0);
    return status_;
}

int Child::wait() {
    while (running()) readAvailable(20);
    // Collects what the child wrote between the last read and its end.
    readAvailable(0);
    return status_;
}

std::string Child::err() const { return readText(errPath_); }
