// The 68k emulator as exec sees it: something that loads 68k libraries and runs their routines.
#ifndef HOST_EXEC_EMULATOR_H
#define HOST_EXEC_EMULATOR_H

#include <exec/execbase.h>
#include <stdint.h>
#include <string>

namespace host {

// Register numbers: 0-7 D0-D7, 8-15 A0-A7 (the word of EmulatorRegisters).
enum EmulatorRegister : uint8_t { D0 = 0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7 };

struct RegisterLoad {
    uint8_t reg; // EmulatorRegister
    uint32_t value;
};

// One emulator request, as EmulateTags parsed it.
struct EmulatorRequest {
    uint32_t start;            // the start address (a library base)
    int32_t offset;            // the entry offset: code runs from start + offset
    const RegisterLoad *loads; // the registers set, in request order
    unsigned loadCount;
};

// A fault of the 68k code, as the backend saw it. Nothing runs on after one: the library's
// memory can no longer be trusted, so the platform reports it and ends the program.
enum class FaultKind : uint8_t {
    Exception, // a CPU exception: illegal instruction, division by zero, address error, ...
    Access,    // a load, store or fetch outside the arena (`address`)
    Service,   // a host service handed a bad argument (`address`: the one that was wrong)
    Stack,     // the call's stack pointer outside the arena (`address`)
    Host,      // the backend itself failed (an engine error)
    Memory,    // the host had no memory left to run it (no fault of the 68k code)
};

struct EmulatorFault {
    FaultKind kind = FaultKind::Exception;
    uint32_t address = 0;   // the address at fault, for Access, Service and Stack
    uint32_t pc = 0;        // where the 68k code was
    uint16_t sr = 0;        // its status register (the condition codes)
    uint32_t regs[16] = {}; // D0-D7, A0-A7
    char what[112] = {};    // what happened, one line: "illegal instruction", ...
    // The routine being run: a library call at an entry offset, or another piece of 68k code.
    bool inCall = false;
    uint32_t base = 0;                // the library's base, for a call
    int32_t offset = 0;               // the entry offset, for a call
    const char *routine = "68k code"; // the routine's name ("VELL_OpenIFF", "the init routine ...")
};

// What a run came to: the routine returned (D0 in `d0`), or it faulted. The fault record
// belongs to the emulator and stays valid until its next run.
struct EmulatorOutcome {
    uint32_t d0 = 0;
    const EmulatorFault *fault = nullptr;
    bool returned() const { return fault == nullptr; }
};

struct LoadedLibrary {
    uint32_t base = 0;    // the library base: entry offsets count from here; A6 while it runs
    uint16_t version = 0; // the version its Library record gives
};

class Emulator68k {
  public:
    virtual ~Emulator68k() = default;

    // Gives a fresh register set its start values (A7: the 68k stack).
    virtual void initRegisters(EmulatorRegisters &regs) = 0;

    // Loads a 68k library image and runs its init routine. False, with the reason, on failure;
    // when the init routine faulted, lastFault() holds the fault.
    virtual bool loadLibrary(const std::string &path, LoadedLibrary &out, std::string &error) = 0;

    // The request's registers are already written into `regs`. Loads the whole set into the
    // CPU, runs from start + offset until the routine returns or faults, stores the CPU's
    // registers back into `regs` and says which it was.
    virtual EmulatorOutcome run(const EmulatorRequest &request, EmulatorRegisters &regs) = 0;

    // The fault of the last run or library load, or null when it did not fault.
    virtual const EmulatorFault *lastFault() const { return nullptr; }

    // Host code wrote 68k instructions into [address, address + length) of the arena: what the
    // backend translated or decoded from there before must not run again. (The backend's own
    // loader and services, and 68k code's own stores, need no such call.)
    virtual void forgetCode(uint32_t address, uint32_t length) {
        (void)address;
        (void)length;
    }
};

} // namespace host

#endif
