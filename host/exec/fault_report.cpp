/*
 * Turns a 68k fault into text on standard error and ends the program with an exit code.
 * endForFault picks the report by the fault's kind, then endProgram leaves by the way out set
 * through setProgramEnd, or by exit() when there is none. That way out is kept per thread, so a
 * thread that set nothing takes the exit() path.
 */
#include "host/exec/fault_report.h"

#include <stdio.h>
#include <stdlib.h>

namespace host {
namespace {

struct ProgramEndPoint {
    ProgramEnd leave = nullptr;
    void *context = nullptr;
};
thread_local ProgramEndPoint programEnd;

} // namespace

std::string describeFault(const EmulatorFault &fault) {
    char line[256];
    std::string text;
    snprintf(line, sizeof line, "68k fault: %s at PC 0x%08x\n", fault.what, fault.pc);
    text += line;
    if (fault.inCall)
        snprintf(line, sizeof line, "  in %s (entry %d of the library at 0x%08x)\n", fault.routine, fault.offset,
                 fault.base);
    else snprintf(line, sizeof line, "  in %s\n", fault.routine);
    text += line;
    for (int row = 0; row < 2; ++row) {
        text += " ";
        for (int i = 0; i < 8; ++i) {
            // Row 0 prints regs[0] to regs[7] as D0 to D7, row 1 the rest as A0 to A7: A7 is
            // regs[15].
            snprintf(line, sizeof line, " %c%d=%08x", row ? 'A' : 'D', i, fault.regs[8 * row + i]);
            text += line;
        }
        text += "\n";
    }
    snprintf(line, sizeof line, "  SR=%04x; the program ends\n", unsigned(fault.sr));
    return text + line;
}

void reportFault(const EmulatorFault &fault) {
    fflush(stdout);
    fputs(describeFault(fault).c_str(), stderr);
    fflush(stderr);
}

void reportLowMemory(const char *who, const char *step) {
    fflush(stdout);
    fprintf(stderr, "%s: not enough memory to %s (is the address space limited, ulimit -v?)\n", who, step);
    fflush(stderr);
}

void setProgramEnd(ProgramEnd leave, void *context) { programEnd = ProgramEndPoint{leave, context}; }

void endProgram(int exitCode) {
    // Should leave come back after all, exit() below still keeps the promise not to return.
    if (programEnd.leave) programEnd.leave(programEnd.context, exitCode);
    fflush(stdout);
    exit(exitCode);
}

void endForFault(const EmulatorFault &fault) {
    if (fault.kind == FaultKind::Memory) {
        reportLowMemory("68k emulator", "run 68k code");
        endProgram(kLowMemoryExitCode);
    }
    reportFault(fault);
    endProgram(kFaultExitCode);
}

} // namespace host
