// The execution base: exec's own library record.
#ifndef EXEC_EXECBASE_H
#define EXEC_EXECBASE_H

#include <exec/libraries.h>

struct Interface;

// The 68k register values of the emulator's current context: D0-D7, then A0-A7. The register
// whose emulator tag is EMU_D0 + k is word k. Kept in the host's byte order.
struct EmulatorRegisters {
    ULONG R[16];
};

struct ExecBase {
    struct Library LibNode;
    struct Interface *MainInterface;        // the exec interface
    struct EmulatorRegisters *EmulatorRegs; // the current emulated register set
};

#endif
