// What every 68k backend shares: a call's way in and out through the register set, on the
// emulator's own native stack, the loading of a library image, the gate from `trap #n` to the
// host services, and the fault record a call returns. A backend adds the CPU.
#ifndef HOST_EMUL_BACKEND_H
#define HOST_EMUL_BACKEND_H

#include "host/emul/gate/fault.h"
#include "host/emul/gate/services.h"
#include "host/exec/emulator.h"
#include "host/exec/native_stack.h"
#include "vellum/traps.h"

#include <stddef.h>

namespace host::emul {

class Backend : public Emulator68k {
  public:
    Backend();

    void initRegisters(EmulatorRegisters &regs) final;
    bool loadLibrary(const std::string &path, LoadedLibrary &out, std::string &error) final;
    EmulatorOutcome run(const EmulatorRequest &request, EmulatorRegisters &regs) final;
    const EmulatorFault *lastFault() const final { return faulted_ ? &fault_ : nullptr; }

    // Runs the routine at `pc` with the set's registers until it returns or faults, on the
    // emulator's own stack (outside the arena), and stores the CPU's registers back into the
    // set. The return address on the set's stack is the sentinel; a stack outside the arena
    // is a fault. `context` names the routine in the fault record.
    EmulatorOutcome callRoutine(uint32_t pc, EmulatorRegisters &regs, const CallContext &context);

    // The emulator's own stack (tests).
    const NativeStack &nativeStack() const { return stack_; }

  protected:
    // The CPU's share of callRoutine: the set's registers in (A7 points at the sentinel), run
    // from `pc` until the sentinel's trap, the registers out. Runs on the emulator's stack.
    virtual void execute(uint32_t pc, EmulatorRegisters &regs) = 0;

    // Serves `trap #trap` (not the sentinel's return) with the registers of `args`. Null, with
    // the service's result in `result`, when served; else the fault's description, valid until
    // the next call, with the fault's kind and address noted for the next record.
    const char *serveTrap(unsigned trap, const ServiceArgs &args, ServiceResult &result);
    // The same for the column services (VELLUM_TRAP_COLUMN_COPY or _FILL), without the choice.
    const char *serveColumn(unsigned trap, const ServiceArgs &args, ServiceResult &result) {
        services_.serveColumn(trap == VELLUM_TRAP_COLUMN_FILL, args, result);
        return result.fault ? serviceFault(trap, result) : nullptr;
    }

    // The kind and address of the fault about to be recorded (else a CPU exception at 0).
    void noteFault(FaultKind kind, uint32_t address) {
        pendingKind_ = kind;
        pendingAddress_ = address;
    }
    // Records a fault of the 68k code: `what`, the CPU's registers (`regs`: D0-D7, A0-A7), PC
    // and SR. The first record of a call stands.
    void recordFault(const uint32_t *regs, uint32_t pc, uint16_t sr, const char *what);
    bool faultRecorded() const { return faulted_; }
    // Leaves the emulator's stack for callRoutine's caller, which returns the recorded fault.
    [[noreturn]] void leaveWithFault() { stack_.leave(); }
    // Both: for a CPU that can stop anywhere (the interpreter).
    [[noreturn]] void endWithFault(const uint32_t *regs, uint32_t pc, uint16_t sr, const char *what) {
        recordFault(regs, pc, sr, what);
        leaveWithFault();
    }

    Services &services() { return services_; }

  private:
    struct Run;
    static void runOnStack(void *run);
    const char *serviceFault(unsigned trap, const ServiceResult &result); // notes it, describes it

    CallContext context_;
    Services services_;
    NativeStack stack_;
    EmulatorFault fault_;
    bool faulted_ = false;
    FaultKind pendingKind_ = FaultKind::Exception;
    uint32_t pendingAddress_ = 0;
    char fault_text_[96] = {};
};

} // namespace host::emul

#endif
