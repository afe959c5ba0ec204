/*
 * Carries a 68k call from the register set to the CPU and back, turning what goes wrong on the way
 * into one fault record. A call checks the 68k stack, pushes the sentinel as return address, then
 * switches to the native stack, where the derived class's execute() runs the routine. Faults come
 * in two steps, a noted kind and address and then the record that consumes them, and the outcome
 * points at that record, which the next call reuses.
 */
#include "host/emul/gate/backend.h"

#include "host/emul/gate/library_loader.h"
#include "host/emul/gate/low_memory.h"
#include "host/exec/arena.h"

#include <exception>
#include <new>
#include <stdio.h>
#include <string.h>

namespace host::emul {
namespace {

// Room for the backend, the services and what they call, AddressSanitizer's larger frames
// included. Pages are taken only as they are touched.
constexpr size_t kNativeStackSize = 8 << 20;

} // namespace

struct Backend::Run {
    Backend *self;
    uint32_t pc;
    EmulatorRegisters *regs;
};

Backend::Backend() : stack_(kNativeStackSize) {}

void Backend::initRegisters(EmulatorRegisters &regs) {
    regs = EmulatorRegisters{};
    regs.R[A7] = kStackTop;
}

bool Backend::loadLibrary(const std::string &path, LoadedLibrary &out, std::string &error) {
    // Keeps lastFault() from reporting an earlier call's fault after this load.
    faulted_ = false;
    return loadLibraryImage(path, *this, out, error);
}

EmulatorOutcome Backend::run(const EmulatorRequest &request, EmulatorRegisters &regs) {
    // The addition wraps modulo 2^32, so a negative offset reaches below the start: 0x2000 with -6
    // gives 0x1FFA.
    return callRoutine(request.start + uint32_t(request.offset), regs,
                       CallContext{"a library call", true, request.start, request.offset});
}

EmulatorOutcome Backend::callRoutine(uint32_t pc, EmulatorRegisters &regs, const CallContext &context) {
    context_ = context;
    faulted_ = false;
    // With A7 below 4 this wraps to the top of the address space; the arena check comes before the
    // write, so nothing is poked through an unchecked pointer.
    uint32_t sp = regs.R[A7] - 4;
    if (!arena::contains(sp, 4)) {
        char what[64];
        snprintf(what, sizeof what, "stack pointer 0x%08x outside the arena", regs.R[A7]);
        // The note must precede the record, which would otherwise be filed as a CPU exception at
        // address 0.
        noteFault(FaultKind::Stack, regs.R[A7]);
        recordFault(regs.R, pc, 0, what);
        return EmulatorOutcome{regs.R[D0], &fault_};
    }
    poke32(sp, kSentinel); // the return address
    regs.R[A7] = sp;
    Run run{this, pc, &regs};
    stack_.call(&Backend::runOnStack, &run);
    if (!faulted_) return EmulatorOutcome{regs.R[D0], nullptr};
    regs.R[A7] = sp + 4; // the set as it came in: the fault record holds the CPU's registers
    return EmulatorOutcome{regs.R[D0], &fault_};
}

// Exceptions derived from std::exception end here as fault records, which callRoutine() then finds
// through faulted_. Such a record holds the routine's start address and SR 0, not the place the
// CPU had reached. bad_alloc is caught first because the std::exception handler would take it too.
void Backend::runOnStack(void *p) {
    Run &run = *static_cast<Run *>(p);
    try {
        run.self->execute(run.pc, *run.regs);
    } catch (const std::bad_alloc &) {
        run.self->noteFault(FaultKind::Memory, 0);
        run.self->recordFault(run.regs->R, run.pc, 0, "not enough memory");
    } catch (const std::exception &e) {
        run.self->noteFault(FaultKind::Host, 0);
        run.self->recordFault(run.regs->R, run.pc, 0, e.what());
    }
}

void Backend::recordFault(const uint32_t *regs, uint32_t pc, uint16_t sr, const char *what) {
    const FaultKind kind = pendingKind_;
    const uint32_t address = pendingAddress_;
    // The reset comes even when an earlier record stands, so a leftover note can't label a later
    // fault.
    noteFault(FaultKind::Exception, 0); // for the next fault
    if (faulted_) return;
    faulted_ = true;
    EmulatorFault &f = fault_;
    f.kind = kind;
    f.address = address;
    f.pc = pc;
    f.sr = sr;
    memcpy(f.regs, regs, sizeof f.regs);
    // Copies the text, cut to fit, because `what` may belong to an exception or a local buffer
    // that is soon gone.
    snprintf(f.what, sizeof f.what, "%s", what);
    f.inCall = context_.isCall;
    f.base = context_.base;
    f.offset = context_.offset;
    if (!context_.isCall) f.routine = context_.what;
    else if (const char *name = entryName(context_.offset)) f.routine = name;
    else f.routine = "an unknown routine";
}

const char *Backend::serveTrap(unsigned trap, const ServiceArgs &args, ServiceResult &result) {
    // No kind is noted for an unknown trap, so it is recorded as a CPU exception.
    if (!Services::isService(trap)) {
        snprintf(fault_text_, sizeof fault_text_, "trap #%u, which is not a host service", trap);
        return fault_text_;
    }
    result = services_.serve(trap, args);
    return result.fault ? serviceFault(trap, result) : nullptr;
}

const char *Backend::serviceFault(unsigned trap, const ServiceResult &result) {
    snprintf(fault_text_, sizeof fault_text_, "%s (trap #%u, address 0x%08x)", result.fault, trap, result.faultAddress);
    noteFault(FaultKind::Service, result.faultAddress);
    return fault_text_;
}

} // namespace host::emul
