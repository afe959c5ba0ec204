// The program start-up: what stands before a program's main on the platform.
//
// Programs are linked with --wrap=main, so the process starts here. It reads AMIHOST_OPTIONS,
// maps the arena, brings up exec, the emulator and the display, sets IExec, copies the
// arguments into the arena and runs the program's main on a thread whose stack is in the arena.
// The process's first thread runs the display hardware meanwhile. main's result is the exit code.
#include "host/display/display.h"
#include "host/emul/gate/emulator_choice.h"
#include "host/exec/arena.h"
#include "host/exec/exec.h"
#include "host/exec/options.h"
#include "host/exec/trace.h"
#include "host/startup/libs_folder.h"

#include <proto/exec.h>

#include <atomic>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int __real_main(int argc, char **argv);

// The program's way to its machine, and the process's only one.
struct ExecIFace *IExec = nullptr;

namespace {

// The machine a program runs on: exec with its 68k emulator, and the display.
struct Machine {
    Machine(const host::Options &options, const std::vector<std::string> &command, std::string &error)
        : exec(host::makeEmulator(options.cpu), options), display(exec, options, command, error) {}
    host::Exec exec;
    host::display::Display display;
};

struct ProgramRun {
    int argc = 0;
    char **argv = nullptr;
    int exitCode = 0;
    std::atomic<bool> done{false};
    host::display::Display *display = nullptr; // woken when the program ends
};

void *runProgram(void *arg) {
    auto *run = static_cast<ProgramRun *>(arg);
    run->exitCode = __real_main(run->argc, run->argv);
    run->done = true;
    run->display->wake();
    return nullptr;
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

} // namespace

extern "C" int __wrap_main(int argc, char **argv) {
    // A program's lines leave as they are printed, into a file or pipe too, as on the platform's
    // console: a run ended from outside (a signal, the second Ctrl-C) keeps what it has said.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    host::Options options;
    std::string error;
    const char *text = getenv("AMIHOST_OPTIONS");
    if (text && !host::parseOptions(text, options, error)) {
        fprintf(stderr, "AMIHOST_OPTIONS: %s\n", error.c_str());
        return 2;
    }
    if (!options.trace.empty() && !host::trace::open(options.trace, error)) {
        fprintf(stderr, "AMIHOST_OPTIONS: cannot write the trace file '%s': %s\n", options.trace.c_str(),
                error.c_str());
        return 2;
    }

    if (!host::arena::map(error)) {
        fprintf(stderr, "arena: %s\n", error.c_str());
        return 1;
    }
    int exitCode = 0;
    {
        Machine machine(options, std::vector<std::string>(argv, argv + argc), error);
        // A run that cannot show what it is asked to, or capture it, ends before the program starts.
        if (!machine.display.ready()) {
            fprintf(stderr, "%s\n", error.c_str());
            host::trace::close();
            return 2;
        }
        if (options.libs.empty()) machine.exec.setLibsDirs(host::defaultLibsFolders());
        else machine.exec.setLibsDir(options.libs);
        IExec = machine.exec.iface();

        ProgramRun run;
        run.argc = argc;
        run.argv = copyArguments(argc, argv);
        run.display = &machine.display;

        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstack(&attr, host::arena::pointer(host::arena::kProgramStack), host::arena::kProgramStackSize);
        pthread_t thread;
        if (pthread_create(&thread, &attr, runProgram, &run) != 0) {
            fprintf(stderr, "start-up: cannot start the program's thread\n");
            return 1;
        }
        pthread_attr_destroy(&attr);
        machine.display.run(run.done);
        pthread_join(thread, nullptr);
        exitCode = run.exitCode;

        IExec = nullptr;
    }
    fflush(stdout);
    host::trace::close();
    return exitCode;
}
