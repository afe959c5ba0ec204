// What every 68k backend shares: a call's way in and out through the register set, the loading
// of a library image, and the gate from `trap #n` to the host services. A backend adds the CPU.
#ifndef HOST_EMUL_BACKEND_H
#define HOST_EMUL_BACKEND_H

#include "host/emul/gate/fault.h"
#include "host/emul/gate/services.h"
#include "host/exec/emulator.h"

#include <stddef.h>

namespace host::emul {

class Backend : public Emulator68k {
  public:
    void initRegisters(EmulatorRegisters &regs) final;
    bool loadLibrary(const std::string &path, LoadedLibrary &out, std::string &error) final;
    uint32_t run(const EmulatorRequest &request, EmulatorRegisters &regs) final;

    // Runs the routine at `pc` with the set's registers until it returns, and stores the CPU's
    // registers back into the set. The return address on the set's stack is the sentinel; a
    // stack outside the arena is a fault. `context` names the routine in a fault report.
    void callRoutine(uint32_t pc, EmulatorRegisters &regs, const CallContext &context);

  protected:
    // The CPU's share of callRoutine: the set's registers in (A7 points at the sentinel), run
    // from `pc` until the sentinel's trap, the registers out.
    virtual void execute(uint32_t pc, EmulatorRegisters &regs) = 0;

    // Serves `trap #trap` (not the sentinel's return) with the registers of `args`. Null, with
    // the service's result in `result`, when served; else the fault's description, valid until
    // the next call.
    const char *serveTrap(unsigned trap, const ServiceArgs &args, ServiceResult &result);

    // Ends the process on a fault of the 68k code: abandons the files being written (the end
    // runs no destructors), then reports `what` with the CPU's registers (`regs`: D0-D7,
    // A0-A7), PC and SR.
    [[noreturn]] void endWithFault(const uint32_t *regs, uint32_t pc, uint16_t sr, const char *what);

    Services &services() { return services_; }

  private:
    CallContext context_;
    Services services_;
    char fault_[96] = {};
};

} // namespace host::emul

#endif
