// The report of a 68k fault: one block on standard error, then the process ends.
//
// Nothing continues on a broken state: after an illegal instruction, an access outside the
// arena or a bad service argument, the library's memory can no longer be trusted.
#ifndef HOST_EMUL_FAULT_H
#define HOST_EMUL_FAULT_H

#include <stdint.h>

namespace host::emul {

// The exit code of a process ended by a 68k fault.
inline constexpr int kFaultExitCode = 3;

// What the emulator is running, for the report.
struct CallContext {
    const char *what = "68k code"; // "a library call", "the library's init routine", ...
    bool isCall = false;           // a call at an entry offset of a library
    uint32_t base = 0;             // that library's base
    int32_t offset = 0;            // that entry offset
};

// The library routine at an entry offset of vellum.library ("VELL_OpenIFF"), or null.
const char *entryName(int32_t offset);

// The name of a 68k exception vector ("illegal instruction"), or null when it has none.
const char *vectorName(unsigned vector);

// The CPU's state as the report shows it, whichever backend ran the code.
struct CpuSnapshot {
    uint32_t regs[16] = {}; // D0-D7, A0-A7
    uint32_t pc = 0;
    uint16_t sr = 0;
};

// Writes the report (what happened, the call, PC and the registers of `cpu`), flushes standard
// output and standard error, and ends the process with kFaultExitCode.
[[noreturn]] void reportFault(const CpuSnapshot &cpu, const CallContext &call, const char *what);

} // namespace host::emul

#endif
