// The interpreter backend: the register set in and out of the CPU, the run loop, the traps into
// the host services, and the fault reports. The CPU itself is m68k_*.
//
// A call runs Op after Op until the sentinel's `trap #15` hands back null. Every exception of
// the CPU (illegal instruction, division by zero, an access outside the arena, ...) ends the
// call with a fault, as on the Unicorn backend: the backend leaves its stack from where the
// exception was raised. Nothing runs on after one, so no exception frames are ever made, and
// the CPU never leaves user mode.
#include "host/emul/interpreter/interpreter.h"

#include "host/emul/gate/backend.h"
#include "host/emul/gate/low_memory.h"
#include "host/emul/interpreter/m68k_code_cache.h"
#include "host/exec/arena.h"
#include "vellum/traps.h"

#include <stdio.h>
#include <string.h>

namespace host {
namespace {

using namespace emul;
using namespace emul::m68k;

constexpr uint16_t kSentinelTrap = 0x4E40 | VELLUM_TRAP_RETURN;

class Interpreter final : public Backend, public CpuHost {
  public:
    Interpreter();

    void forgetCode(uint32_t address, uint32_t length) override { code_.forget(address, length); }

    Op *trap(Cpu &cpu, Op *op, unsigned n) override;
    [[noreturn]] void fault(Cpu &cpu, const char *what, uint32_t pc) override;
    Op *lookup(Cpu &cpu, uint32_t pc) override {
        if (Op *op = code_.find(pc)) return op;
        return decode(cpu, pc);
    }
    void noteAccessFault(uint32_t address) { noteFault(FaultKind::Access, address); }

  private:
    void execute(uint32_t pc, EmulatorRegisters &regs) override;
    Op *decode(Cpu &cpu, uint32_t pc);
    // Forgets the code that 68k stores changed (Cpu::codeWrittenFrom), if any.
    void forgetWrittenCode(Cpu &c) {
        if (c.codeWrittenEnd == 0) return;
        code_.written(c.codeWrittenFrom, c.codeWrittenEnd - c.codeWrittenFrom);
        c.codeWrittenFrom = ~0u;
        c.codeWrittenEnd = 0;
    }

    Cpu cpu_;
    CodeCache code_{cpu_.generation};
};

Interpreter::Interpreter() {
    arena::map();
    cpu_.host = this;
    cpu_.codeLines = code_.lines();
    cpu_.codePages = code_.pages();
    poke16(kSentinel, kSentinelTrap);
    code_.forget(kSentinel, 2);
}

void Interpreter::execute(uint32_t pc, EmulatorRegisters &regs) {
    Cpu &c = cpu_;
    memcpy(c.r, regs.R, sizeof regs.R);
    forgetWrittenCode(c); // left by a call that ended in a host exception
    Op *op = lookup(c, pc);
    if (uint64_t *counter = g_instructionCounter) [[unlikely]] {
        for (; op; ++*counter) {
            forgetWrittenCode(c);
            c.fuel = 1; // the handler hands back the next operation rather than running it
            c.current = op;
            op = op->run(c, op);
        }
    }
    while (op) {
        if (c.codeWrittenEnd) [[unlikely]]
            forgetWrittenCode(c);
        c.fuel = kChainFuel;
        c.current = op;
        op = op->run(c, op);
    }
    memcpy(regs.R, c.r, sizeof regs.R);
}

Op *Interpreter::decode(Cpu &cpu, uint32_t pc) {
    char what[96];
    if (pc == 0) fault(cpu, "jump to address 0", 0);
    if (!arena::contains(pc, 2)) {
        noteAccessFault(pc);
        snprintf(what, sizeof what, "instruction fetch of 2 bytes at 0x%08x, outside the arena", pc);
        fault(cpu, what, pc);
    }
    if (pc & 1) fault(cpu, vectorName(kAddressError), pc);
    return code_.decodeBlock(pc);
}

Op *Interpreter::trap(Cpu &c, Op *op, unsigned n) {
    const ServiceArgs args{c.r[0], c.r[1], c.r[8], c.r[9], c.r[2]};
    ServiceResult result;
    // The column services, a picture's thousands of traps, go straight to their own path.
    const bool column = n == VELLUM_TRAP_COLUMN_COPY || n == VELLUM_TRAP_COLUMN_FILL;
    if (!column && n == VELLUM_TRAP_RETURN && op->pc == kSentinel) return nullptr;
    if (const char *what = column ? serveColumn(n, args, result) : serveTrap(n, args, result)) fault(c, what, op->pc);
    c.r[0] = result.d0;
    if (result.written.length) code_.forget(result.written.address, result.written.length);
    return op + 1;
}

void Interpreter::fault(Cpu &c, const char *what, uint32_t pc) {
    forgetWrittenCode(c); // the next call must not run what the stores replaced
    endWithFault(c.r, pc, uint16_t(ccr(c)), what);
}

} // namespace

namespace emul::m68k {

void accessFault(Cpu &c, uint32_t address, unsigned size, Access access) {
    const char *kind = access == Access::kWrite ? "write" : access == Access::kRead ? "read" : "instruction fetch";
    char what[96];
    snprintf(what, sizeof what, "%s of %u bytes at 0x%08x, outside the arena", kind, size, address);
    static_cast<Interpreter *>(c.host)->noteAccessFault(address);
    c.host->fault(c, what, c.current->pc);
    __builtin_unreachable(); // GCC does not carry [[noreturn]] through a virtual call
}

void raise(Cpu &c, Vector vector) {
    c.host->fault(c, vectorName(vector), c.current->pc);
    __builtin_unreachable();
}

Op *relink(Cpu &c, Op *op) {
    const uint32_t target = op->target, generation = c.generation;
    Op *to = c.host->lookup(c, target);
    if (c.generation == generation) { // else op's storage may hold other code by now
        op->link = to;
        op->linkGeneration = generation;
    }
    return to;
}

} // namespace emul::m68k

std::unique_ptr<Emulator68k> makeInterpreter() { return std::make_unique<Interpreter>(); }

void countInstructions(uint64_t *counter) { g_instructionCounter = counter; }

} // namespace host
