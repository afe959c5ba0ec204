// The report of a 68k fault, and the end of the program it brings.
//
// The backends only return a fault (EmulatorOutcome); the platform's top prints it and ends
// the program: on the program's own thread, the start-up has set a way out that leaves the
// program's stack and shuts the platform down by its normal path, so every owner's destructor
// runs (files being written are abandoned, the temporaries go). Without one, the process exits.
#ifndef HOST_EXEC_FAULT_REPORT_H
#define HOST_EXEC_FAULT_REPORT_H

#include "host/exec/emulator.h"

#include <string>

namespace host {

// The exit code of a process ended by a 68k fault.
inline constexpr int kFaultExitCode = 3;
// The exit code of a process that ran out of memory (an address space limited by ulimit -v).
inline constexpr int kLowMemoryExitCode = 1;

// The report's text: what happened and where, the routine, the registers (several lines).
std::string describeFault(const EmulatorFault &fault);

// Flushes standard output and writes the report to standard error.
void reportFault(const EmulatorFault &fault);

// The one line for low memory: "<who>: not enough memory to <step> (...ulimit -v?)".
void reportLowMemory(const char *who, const char *step);

// How the calling thread's program ends early: `leave` is called with the exit code and does
// not return. Set by the start-up on the program's thread; null clears it.
using ProgramEnd = void (*)(void *context, int exitCode);
void setProgramEnd(ProgramEnd leave, void *context);

// Ends the program with `exitCode` the way the thread's ProgramEnd says, else by exit().
[[noreturn]] void endProgram(int exitCode);

// Reports the fault (low memory as low memory) and ends the program with its exit code.
[[noreturn]] void endForFault(const EmulatorFault &fault);

} // namespace host

#endif
