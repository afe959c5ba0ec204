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

struct LoadedLibrary {
    uint32_t base = 0;    // the library base: entry offsets count from here; A6 while it runs
    uint16_t version = 0; // the version its Library record gives
};

class Emulator68k {
  public:
    virtual ~Emulator68k() = default;

    // Gives a fresh register set its start values (A7: the 68k stack).
    virtual void initRegisters(EmulatorRegisters &regs) = 0;

    // Loads a 68k library image and runs its init routine. False, with the reason, on failure.
    virtual bool loadLibrary(const std::string &path, LoadedLibrary &out, std::string &error) = 0;

    // The request's registers are already written into `regs`. Loads the whole set into the
    // CPU, runs from start + offset until the routine returns, stores the CPU's registers back
    // into `regs` and returns D0.
    virtual uint32_t run(const EmulatorRequest &request, EmulatorRegisters &regs) = 0;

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
