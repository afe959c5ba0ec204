#include "host/emul/gate/fault.h"

#include <stdio.h>
#include <unistd.h>

namespace host::emul {
namespace {

struct EntryName {
    int32_t offset;
    const char *name;
};

constexpr EntryName kEntries[] = {
#define VELL_OP(slot, name, offset, result, ...) {offset, "VELL_" #name},
#include <libraries/vellum_ops.def>
#undef VELL_OP
};

// The 68k exception vectors that code can raise (the CPU's own numbering).
// clang-format off
const char *const kVectors[] = {
    nullptr, nullptr, "bus error", "address error", "illegal instruction", "division by zero",
    "CHK out of bounds", "TRAPcc/TRAPV", "privilege violation", "trace", "line-A instruction",
    "line-F instruction", nullptr, "breakpoint", "format error", "uninitialised interrupt",
};
// clang-format on

} // namespace

const char *entryName(int32_t offset) {
    for (const EntryName &entry : kEntries)
        if (entry.offset == offset) return entry.name;
    return nullptr;
}

const char *vectorName(unsigned vector) {
    if (vector < sizeof kVectors / sizeof kVectors[0]) return kVectors[vector];
    return nullptr;
}

void reportFault(const CpuSnapshot &cpu, const CallContext &call, const char *what) {
    fflush(stdout);
    fprintf(stderr, "68k fault: %s at PC 0x%08x\n", what, cpu.pc);
    if (call.isCall) {
        const char *name = entryName(call.offset);
        fprintf(stderr, "  in %s (entry %d of the library at 0x%08x)\n", name ? name : "an unknown routine",
                call.offset, call.base);
    } else {
        fprintf(stderr, "  in %s\n", call.what);
    }
    for (int row = 0; row < 2; ++row) {
        fprintf(stderr, " ");
        for (int i = 0; i < 8; ++i) fprintf(stderr, " %c%d=%08x", row ? 'A' : 'D', i, cpu.regs[8 * row + i]);
        fprintf(stderr, "\n");
    }
    fprintf(stderr, "  SR=%04x; the program ends\n", unsigned(cpu.sr));
    fflush(stderr);
    _exit(kFaultExitCode);
}

} // namespace host::emul
