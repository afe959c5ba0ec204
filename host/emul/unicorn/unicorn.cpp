// The 68k backend: Unicorn's m68k CPU, a 68020, with the whole arena mapped at its own address.
// libunicorn is opened when the first one is made (unicorn_library.h), never by other runs.
//
// Facts of Unicorn 2.0.1 that shape this file (the CPU probe confirms the model at start-up):
// - the default model is a ColdFire, and the UC_CPU_M68K_* constants are shifted by one:
//   UC_CPU_M68K_M68000 selects the 68020;
// - the instruction decoder's table is built once per process, for the model of the first
//   engine opened: an engine of another model opened before ours leaves ours without the
//   68020's instructions (the probe catches that);
// - the model is set first, then SR (0) is written once, before anything runs; SR is written
//   before A7, since writing SR can swap the stack pointers;
// - `trap #n` reaches the UC_HOOK_INTR hook as 32 + n with PC on the trap; the hook moves PC
//   past it, and writing PC cancels a uc_emu_stop made in the same hook;
// - a call ends when the routine returns to the sentinel `trap #15`, whose hook stops the
//   CPU (about 0.1 us; stopping by `until` costs about 2 us a call). `until` is 0: any other
//   value costs another 0.1 us a call, even one that PC never reaches. A jump to 0 therefore
//   stops the CPU too; PC tells that apart from a return;
// - code written into mapped memory by the host runs only after uc_ctl_remove_cache;
// - a run with an instruction count makes the next run without one drop all translated code,
//   which costs 100 ms and more: counts are never used;
// - every writable page is entered in the TLB as not dirty, so every 68k store takes the slow
//   path (50-90 ns, against 3 ns for a load): what the library stores, not what it computes,
//   sets its speed. Bulk copies and fills, and the strided stores of the ANIM deltas, are host
//   services for that reason.
//
// Unicorn is the reference the interpreter is tested against (tests/emul/cpu_*), and where it
// departs from the 68020's documentation the interpreter follows the documentation. Found so far
// (each a row of cpu_cases_test.cpp): no PACK, UNPK, CHK2, CMP2, RTR, TRAPV (illegal instruction);
// TRAPcc and BKPT hang and line F aborts the process; DIVS.W and DIVS.L of 0x80000000 by -1
// trap in the host's division on x86-64 (divide_overflow.h answers that trap: DIVS.W then gives
// the 68020's result, DIVS.L the wrapped quotient, a remainder of 0 and V clear); ASR and LSR on memory are swapped,
// ASL on memory leaves V clear; CAS.B and ADDX.B move A7 by one; a jump to an odd address runs on; CHK reports the next
// instruction's PC and leaves (An)+ unstepped; SR is read without the condition codes, so fault reports show none; an
// access fault reports an earlier PC of the same translated block; and now and then a flag that an instruction changes
// only in part (ADDX, SUBX, BSET, ABCD, ...) comes out stale.
#include "host/emul/unicorn/unicorn.h"

#include "host/emul/gate/backend.h"
#include "host/emul/gate/low_memory.h"
#include "host/emul/unicorn/cpu_probe.h"
#include "host/emul/unicorn/divide_overflow.h"
#include "host/emul/unicorn/unicorn_library.h"
#include "host/exec/arena.h"
#include "vellum/traps.h"

#include <stdio.h>
#include <unicorn/unicorn.h>

namespace host {
namespace {

using namespace emul;

constexpr uint32_t kUntil = 0; // where Unicorn stops by itself: the cheapest value to pass
constexpr uint32_t kFirstTrap = 32;
constexpr uint16_t kSentinelTrap = 0x4E40 | VELLUM_TRAP_RETURN;

// The register set's order (D0-D7, A0-A7), then PC.
constexpr int kRegisterIds[17] = {UC_M68K_REG_D0, UC_M68K_REG_D1, UC_M68K_REG_D2, UC_M68K_REG_D3, UC_M68K_REG_D4,
                                  UC_M68K_REG_D5, UC_M68K_REG_D6, UC_M68K_REG_D7, UC_M68K_REG_A0, UC_M68K_REG_A1,
                                  UC_M68K_REG_A2, UC_M68K_REG_A3, UC_M68K_REG_A4, UC_M68K_REG_A5, UC_M68K_REG_A6,
                                  UC_M68K_REG_A7, UC_M68K_REG_PC};

// False, with "<what>: <detail>" in `error`.
bool cannotStart(std::string &error, const char *what, const std::string &detail) {
    error = std::string(what) + ": " + detail;
    return false;
}

class UnicornEmulator final : public Backend {
  public:
    ~UnicornEmulator() override;

    // Opens libunicorn and the engine, and checks its CPU. False, with the reason, when it
    // cannot run ordinary 68k code.
    bool start(std::string &error);

    void forgetCode(uint32_t address, uint32_t length) override;
    void countStores(StoreCount *count);

  private:
    void execute(uint32_t pc, EmulatorRegisters &regs) override;
    void onTrap(unsigned trap);
    // Records a fault and stops the CPU: the run ends when Unicorn hands back control.
    void fault(const char *what);

    static void interruptHook(uc_engine *uc, uint32_t vector, void *self);
    static bool invalidMemoryHook(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                                  void *self);
    static void storeHook(uc_engine *uc, uc_mem_type type, uint64_t address, int size, int64_t value, void *count);

    uc_engine *uc_ = nullptr;
    uc_hook storeHook_ = 0; // 0: stores are not counted
};

bool UnicornEmulator::start(std::string &error) {
    arena::map();
    if (!loadUnicorn(error)) return false;
    answerDivideOverflow(reinterpret_cast<const void *>(unicorn().emu_start));
    uc_err err = unicorn().open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc_);
    if (err != UC_ERR_OK) return cannotStart(error, "cannot open the m68k engine", unicorn().strerror(err));
    uint32_t sr = 0;
    if ((err = unicorn().setCpuModel(uc_, UC_CPU_M68K_M68000)) != UC_ERR_OK ||
        (err = unicorn().reg_write(uc_, UC_M68K_REG_SR, &sr)) != UC_ERR_OK)
        return cannotStart(error, "cannot select the 68020", unicorn().strerror(err));
    if ((err = unicorn().mem_map_ptr(uc_, arena::kBase, arena::kSize, UC_PROT_ALL, arena::pointer(arena::kBase))) !=
        UC_ERR_OK)
        return cannotStart(error, "cannot map the arena", unicorn().strerror(err));
    std::string why;
    if (!probeCpu(uc_, why)) return cannotStart(error, "the CPU cannot run ordinary 68k code", why);

    poke16(kSentinel, kSentinelTrap);
    unicorn().removeCache(uc_, kSentinel, kSentinel + 2);
    uc_hook hook;
    if ((err = unicorn().hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(interruptHook), this, 1, 0)) !=
            UC_ERR_OK ||
        (err = unicorn().hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void *>(invalidMemoryHook), this, 1,
                                  0)) != UC_ERR_OK)
        return cannotStart(error, "cannot install the hooks", unicorn().strerror(err));
    return true;
}

UnicornEmulator::~UnicornEmulator() {
    if (uc_) unicorn().close(uc_);
}

void UnicornEmulator::forgetCode(uint32_t address, uint32_t length) {
    unicorn().removeCache(uc_, address, uint64_t(address) + length);
}

void UnicornEmulator::execute(uint32_t pc, EmulatorRegisters &regs) {
    void *values[17];
    for (int i = 0; i < 16; ++i) values[i] = &regs.R[i];
    values[16] = &pc;
    unicorn().reg_write_batch(uc_, const_cast<int *>(kRegisterIds), values, 17);
    uc_err err;
    {
        DivideOverflowWatch watch;
        err = unicorn().emu_start(uc_, pc, kUntil, 0, 0);
    }
    if (err != UC_ERR_OK && !faultRecorded()) { // the hooks record the known faults
        noteFault(FaultKind::Host, 0);
        fault(unicorn().strerror(err));
    }
    if (faultRecorded()) leaveWithFault();
    unicorn().reg_read_batch(uc_, const_cast<int *>(kRegisterIds), values, 17);
    if (pc != kSentinel) {
        fault("jump to address 0");
        leaveWithFault();
    }
}

void UnicornEmulator::fault(const char *what) {
    uint32_t regs[16], pc = 0, sr = 0;
    for (int i = 0; i < 16; ++i) unicorn().reg_read(uc_, kRegisterIds[i], &regs[i]);
    unicorn().reg_read(uc_, UC_M68K_REG_PC, &pc);
    unicorn().reg_read(uc_, UC_M68K_REG_SR, &sr);
    recordFault(regs, pc, uint16_t(sr), what);
    unicorn().emu_stop(uc_);
}

void UnicornEmulator::interruptHook(uc_engine *, uint32_t vector, void *self) {
    auto *emulator = static_cast<UnicornEmulator *>(self);
    if (vector >= kFirstTrap && vector < kFirstTrap + 16) {
        emulator->onTrap(vector - kFirstTrap);
        return;
    }
    const char *name = vectorName(vector);
    char what[64];
    if (name) snprintf(what, sizeof what, "%s", name);
    else snprintf(what, sizeof what, "exception vector %u", vector);
    emulator->fault(what);
}

void UnicornEmulator::onTrap(unsigned trap) {
    uint32_t pc = 0;
    unicorn().reg_read(uc_, UC_M68K_REG_PC, &pc);
    if (trap == VELLUM_TRAP_RETURN && pc == kSentinel) {
        unicorn().emu_stop(uc_); // PC stays on the sentinel: writing it would cancel the stop
        return;
    }
    ServiceArgs args{};
    unicorn().reg_read(uc_, UC_M68K_REG_D0, &args.d0);
    unicorn().reg_read(uc_, UC_M68K_REG_D1, &args.d1);
    unicorn().reg_read(uc_, UC_M68K_REG_A0, &args.a0);
    unicorn().reg_read(uc_, UC_M68K_REG_A1, &args.a1);
    unicorn().reg_read(uc_, UC_M68K_REG_D2, &args.d2);
    ServiceResult result;
    if (const char *what = serveTrap(trap, args, result)) {
        fault(what); // PC stays on the trap: writing it would cancel the stop
        return;
    }
    pc += 2;
    unicorn().reg_write(uc_, UC_M68K_REG_D0, &result.d0);
    unicorn().reg_write(uc_, UC_M68K_REG_PC, &pc);
}

bool UnicornEmulator::invalidMemoryHook(uc_engine *, uc_mem_type type, uint64_t address, int size, int64_t,
                                        void *self) {
    const char *access = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT   ? "write"
                         : type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT ? "instruction fetch"
                                                                                      : "read";
    char what[96];
    snprintf(what, sizeof what, "%s of %d bytes at 0x%08llx, outside the arena", access, size,
             static_cast<unsigned long long>(address));
    auto *emulator = static_cast<UnicornEmulator *>(self);
    emulator->noteFault(FaultKind::Access, uint32_t(address));
    emulator->fault(what);
    return false;
}

void UnicornEmulator::storeHook(uc_engine *, uc_mem_type, uint64_t address, int, int64_t, void *count) {
    const bool stack = address >= arena::kEmulatorStack && address < arena::kEmulatorStack + arena::kEmulatorStackSize;
    ++(stack ? static_cast<StoreCount *>(count)->stack : static_cast<StoreCount *>(count)->other);
}

void UnicornEmulator::countStores(StoreCount *count) {
    if (storeHook_) unicorn().hook_del(uc_, storeHook_);
    storeHook_ = 0;
    if (count && unicorn().hook_add(uc_, &storeHook_, UC_HOOK_MEM_WRITE, reinterpret_cast<void *>(storeHook), count, 1,
                                    0) != UC_ERR_OK)
        storeHook_ = 0;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Unicorn 2.0.1 keeps a 512-byte bitmap for each page that 68k code writes often near its code
// (the image's data, the 68k stack) and never frees it at uc_close. Not ours to fix; every
// program that runs 68k code links this file, so the report is silenced here for all of them.
extern "C" const char *__lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast_m68k\n"; }
#endif

std::unique_ptr<Emulator68k> makeUnicornEmulator(std::string &error) {
    auto emulator = std::make_unique<UnicornEmulator>();
    if (!emulator->start(error)) return nullptr;
    return emulator;
}

bool countStores(Emulator68k &emulator, StoreCount *count) {
    auto *unicorn = dynamic_cast<UnicornEmulator *>(&emulator);
    if (unicorn) unicorn->countStores(count);
    return unicorn != nullptr;
}

} // namespace host
