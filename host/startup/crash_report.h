// The report of a crash in native code: a fault signal that no one else answered.
//
// The program's stack lies in the arena, where 68k code can write over its frames: a native
// crash after that must end with a short report, not a bare signal. The handlers are installed
// first, so later fault handlers (CIA-A's page) chain on to them for faults that are not theirs.
#ifndef HOST_STARTUP_CRASH_REPORT_H
#define HOST_STARTUP_CRASH_REPORT_H

namespace host::startup {

// The exit code of a process ended by a native crash.
inline constexpr int kNativeCrashExitCode = 4;

// Installs the handlers for SIGSEGV, SIGBUS, SIGILL and SIGFPE, once per process.
void reportNativeCrashes();

// Gives the calling thread a signal stack of its own (outside the arena), so the report can
// be written even when the thread's own stack is gone. Freed when the thread ends.
void giveThreadSignalStack();

} // namespace host::startup

#endif
