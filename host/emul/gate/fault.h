// What a backend needs to describe a fault of the 68k code: the routine it was running and the
// names of the CPU's exceptions. The backend returns the fault (EmulatorFault); the platform's
// top reports it (host/exec/fault_report.h).
#ifndef HOST_EMUL_FAULT_H
#define HOST_EMUL_FAULT_H

#include "host/exec/fault_report.h"

#include <stdint.h>

namespace host::emul {

using host::kFaultExitCode;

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

} // namespace host::emul

#endif
