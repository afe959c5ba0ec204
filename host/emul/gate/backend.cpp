#include "host/emul/gate/backend.h"

#include "host/emul/gate/library_loader.h"
#include "host/emul/gate/low_memory.h"
#include "host/exec/arena.h"

#include <stdio.h>
#include <string.h>

namespace host::emul {

void Backend::initRegisters(EmulatorRegisters &regs) {
    regs = EmulatorRegisters{};
    regs.R[A7] = kStackTop;
}

bool Backend::loadLibrary(const std::string &path, LoadedLibrary &out, std::string &error) {
    return loadLibraryImage(path, *this, out, error);
}

uint32_t Backend::run(const EmulatorRequest &request, EmulatorRegisters &regs) {
    callRoutine(request.start + uint32_t(request.offset), regs,
                CallContext{"a library call", true, request.start, request.offset});
    return regs.R[D0];
}

void Backend::callRoutine(uint32_t pc, EmulatorRegisters &regs, const CallContext &context) {
    context_ = context;
    uint32_t sp = regs.R[A7] - 4;
    if (!arena::contains(sp, 4)) {
        char what[64];
        snprintf(what, sizeof what, "stack pointer 0x%08x outside the arena", regs.R[A7]);
        endWithFault(regs.R, pc, 0, what);
    }
    poke32(sp, kSentinel); // the return address
    regs.R[A7] = sp;
    execute(pc, regs);
}

void Backend::endWithFault(const uint32_t *regs, uint32_t pc, uint16_t sr, const char *what) {
    services_.abandonWrites();
    CpuSnapshot cpu;
    memcpy(cpu.regs, regs, sizeof cpu.regs);
    cpu.pc = pc;
    cpu.sr = sr;
    reportFault(cpu, context_, what);
}

const char *Backend::serveTrap(unsigned trap, const ServiceArgs &args, ServiceResult &result) {
    if (!Services::isService(trap)) {
        snprintf(fault_, sizeof fault_, "trap #%u, which is not a host service", trap);
        return fault_;
    }
    result = services_.serve(trap, args);
    if (result.fault) {
        snprintf(fault_, sizeof fault_, "%s (trap #%u, address 0x%08x)", result.fault, trap, result.faultAddress);
        return fault_;
    }
    return nullptr;
}

} // namespace host::emul
