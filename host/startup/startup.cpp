// The program start-up: what stands before a program's main on the platform.
//
// Programs are linked with --wrap=main, so the process starts here. It reads AMIHOST_OPTIONS,
// maps the arena, brings up exec, the emulator and the display, sets IExec, copies the
// arguments into the arena and runs the program's main on a stack in the arena (its thread's
// own stack, signal stack and thread data stay outside). With a window, main runs on a thread of
// its own while the process's first thread runs the window's loop; headless, where there is only
// SIGINT to answer and its handler answers it, main runs on the first thread. main's result is
// the exit code.
//
// A 68k fault ends the program from where it is: exec reports it, and the program's thread
// leaves the program's stack for its own (nothing on the arena stack is trusted), so the
// platform ends by the normal path. Low memory at any step of the start-up ends it with one line
// and exit code 1.
//
// At the end, a run with a window closes it and takes the machine down. A headless one leaves
// the machine standing for the process's exit: the kernel takes its memory back at once, where
// taking it down piece by piece (the emulator's maps, the module, CIA-A) cost a tenth of a run.
// Either way the output is flushed and the trace closed first, and exit() still runs every
// handler and flushes every stream.
#include "host/display/display.h"
#include "host/emul/gate/emulator_choice.h"
#include "host/exec/arena.h"
#include "host/exec/exec.h"
#include "host/exec/fault_report.h"
#include "host/exec/native_stack.h"
#include "host/exec/options.h"
#include "host/exec/trace.h"
#include "host/startup/crash_report.h"
#include "host/startup/libs_folder.h"

#include <proto/exec.h>

#include <atomic>
#include <limits.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" int __real_main(int argc, char **argv);

// The program's way to its machine, and the process's only one.
struct ExecIFace *IExec = nullptr;

namespace {

constexpr size_t kThreadStackSize = 1 << 20;
constexpr int kCannotSetUpExitCode = 1; // the platform cannot be set up (a backend that cannot start)

// The machine a program runs on: exec with its 68k emulator, and the display.
struct Machine {
    Machine(std::unique_ptr<host::Emulator68k> emulator, const host::Options &options,
            const std::vector<std::string> &command, std::string &error)
        : exec(std::move(emulator), options), display(exec, options, command, error) {}
    host::Exec exec;
    host::display::Display display;
};

struct ProgramRun {
    int argc = 0;
    char **argv = nullptr;
    int exitCode = 0;
    std::atomic<bool> done{false};
    host::NativeStack *stack = nullptr;        // the program's stack, while main runs
    host::display::Display *display = nullptr; // woken when the program ends
};

void runMain(void *arg) {
    auto *run = static_cast<ProgramRun *>(arg);
    try {
        run->exitCode = __real_main(run->argc, run->argv);
    } catch (const std::bad_alloc &) { // from the platform, called by the program
        host::reportLowMemory("exec", "go on");
        run->exitCode = host::kLowMemoryExitCode;
    }
}

// The program's way out after a fault: off the program's stack, back into runProgram.
void leaveProgram(void *arg, int exitCode) {
    auto *run = static_cast<ProgramRun *>(arg);
    run->exitCode = exitCode;
    run->stack->leave();
}

void *runProgram(void *arg) {
    auto *run = static_cast<ProgramRun *>(arg);
    host::startup::giveThreadSignalStack();
    host::NativeStack stack(host::arena::pointer(host::arena::kProgramStack), host::arena::kProgramStackSize);
    run->stack = &stack;
    host::setProgramEnd(leaveProgram, run);
    stack.call(runMain, run);
    host::setProgramEnd(nullptr, nullptr);
    run->stack = nullptr;
    run->done = true;
    run->display->wake();
    return nullptr;
}

[[noreturn]] void endForLowMemory(const char *step) {
    host::reportLowMemory("start-up", step);
    exit(host::kLowMemoryExitCode);
}

// The same on the window's thread while the program runs on its own: the machine stays standing
// under the program, which would wait on it for ever were it taken down (unwound) here.
[[noreturn]] void endForLowMemoryWhileTheProgramRuns() {
    host::reportLowMemory("display", "go on");
    _exit(host::kLowMemoryExitCode);
}

char **copyArguments(int argc, char **argv) {
    auto **copy = static_cast<char **>(host::arena::alloc(uint32_t(sizeof(char *) * (argc + 1))));
    for (int i = 0; i < argc; ++i) {
        size_t length = strlen(argv[i]) + 1;
        copy[i] = static_cast<char *>(host::arena::alloc(uint32_t(length)));
        memcpy(copy[i], argv[i], length);
    }
    copy[argc] = nullptr;
    return copy;
}

int startProgram(int argc, char **argv, const host::Options &options);

// A headless run's machine and program record, left standing at its end; reachable from here, so
// that leak checks count them as in use.
struct Standing {
    Standing(std::unique_ptr<host::Emulator68k> emulator, const host::Options &options,
             const std::vector<std::string> &command, std::string &error)
        : machine(std::move(emulator), options, command, error) {}
    Machine machine;
    ProgramRun run;
};
Standing *standing = nullptr;

} // namespace

extern "C" int __wrap_main(int argc, char **argv) {
    // A program's lines leave as they are printed, into a file or pipe too, as on the platform's
    // console: a run ended from outside (a signal, the second Ctrl-C) keeps what it has said.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // One heap for both threads: a heap of the program's thread's own would cost its start a
    // 128 MiB reservation, trimmed in three more calls, and fresh pages for its first blocks.
    mallopt(M_ARENA_MAX, 1);
    host::Options options;
    std::string error;
    const char *text = getenv("AMIHOST_OPTIONS");
    if (text && !host::parseOptions(text, options, error)) {
        fprintf(stderr, "AMIHOST_OPTIONS: %s\n", error.c_str());
        return 2;
    }
    // A file past the size limit (ulimit -f) is then a write that fails, said as any other is,
    // not the end of the process by signal.
    signal(SIGXFSZ, SIG_IGN);

    host::startup::reportNativeCrashes();
    if (!host::arena::map(error)) {
        fprintf(stderr, "arena: %s\n", error.c_str());
        return host::kLowMemoryExitCode;
    }
    try {
        return startProgram(argc, argv, options);
    } catch (const std::bad_alloc &) {
        endForLowMemory("start");
    }
}

namespace {

int startProgram(int argc, char **argv, const host::Options &options) {
    std::string error;
    std::unique_ptr<host::Emulator68k> emulator = host::makeEmulator(options.cpu, error);
    if (!emulator) {
        fprintf(stderr, "68k emulator: %s\n", error.c_str());
        return kCannotSetUpExitCode;
    }
    auto up = std::make_unique<Standing>(std::move(emulator), options, std::vector<std::string>(argv, argv + argc),
                                         error);
    Machine &machine = up->machine;
    // A run that cannot show what it is asked to, or capture it, ends before the program starts.
    if (!machine.display.ready()) {
        fprintf(stderr, "%s\n", error.c_str());
        return machine.display.setUpFailed() ? kCannotSetUpExitCode : 2;
    }
    // Opened (an older trace written over) only by a run that starts.
    if (!options.trace.empty() && !host::trace::open(options.trace, error)) {
        fprintf(stderr, "AMIHOST_OPTIONS: cannot write the trace file '%s': %s\n", options.trace.c_str(),
                error.c_str());
        return 2;
    }
    if (options.libs.empty()) machine.exec.setLibsDirs(host::defaultLibsFolders());
    else machine.exec.setLibsDir(options.libs);
    IExec = machine.exec.iface();

    ProgramRun &run = up->run;
    run.argc = argc;
    run.argv = copyArguments(argc, argv);
    run.display = &machine.display;

    int exitCode = 0;
    if (machine.display.windowed()) {
        // The window's loop needs this thread: the program gets one of its own, whose stack holds
        // runProgram alone (main runs on the program's stack).
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kThreadStackSize);
        pthread_t thread;
        const int started = pthread_create(&thread, &attr, runProgram, &run);
        pthread_attr_destroy(&attr);
        if (started != 0) endForLowMemory("start the program's thread");
        try {
            machine.display.run(run.done);
        } catch (const std::bad_alloc &) {
            endForLowMemoryWhileTheProgramRuns();
        }
        pthread_join(thread, nullptr);
        exitCode = run.exitCode;
        IExec = nullptr;
        up.reset();
    } else {
        // Headless there is no loop to run, only SIGINT to answer, which its handler does: the
        // program runs here, and a thread of its own would cost a tenth of the run.
        machine.display.answerBreaksInHandler();
        runProgram(&run);
        machine.display.run(run.done); // returns at once
        exitCode = run.exitCode;
        IExec = nullptr;
        standing = up.release();
    }
    fflush(stdout);
    host::trace::close();
    return exitCode;
}

} // namespace
