/*
 * Ends the process with a report on stderr when 68k code has faulted, and supplies the names such
 * reports use. Entry offsets and exception vectors are looked up in two constant tables, and both
 * lookups give null for a number they don't know. The report takes its registers straight from the
 * Unicorn engine and its routine from the call context, naming library entries through the first
 * table.
 */
#include "host/emul/fault.h"

#include <stdio.h>
#include <unistd.h>

namespace host::emul {
namespace {

struct EntryName {
    int32_t offset;
    const char *name;
};

// Each VELL_OP line of the .def list expands to one initialiser, so the names follow that list
// without a second copy to maintain.
constexpr EntryName kEntries[] = {
#define VELL_OP(slot, name, offset, result, ...) {offset, "VELL_" #name},
#include <libraries/vellum_ops.def>
#undef VELL_OP
};

// The 68k exception vectors that code can raise (the CPU's own numbering).
const char *const kVectors[] = {
    nullptr, nullptr, "bus error", "address error", "illegal instruction", "division by zero",
    "CHK out of bounds", "TRAPcc/TRAPV", "privilege violation", "trace", "line-A instruction",
    "line-F instruction", nullptr, "breakpoint", "format error", "uninitialised interrupt",
};

} // namespace

const char *entryName(int32_t offset) {
    for (const EntryName &entry : kEntries)
        if (entry.offset == offset) return entry.name;
    return nullptr;
}

const char *vectorName(unsigned vector) {
    // Vectors 0, 1 and 12 give null just as 16 and above do, so a caller must be ready for null
    // either way.
    if (vector < sizeof kVectors / sizeof kVectors[0]) return kVectors[vector];
    return nullptr;
}

void reportFault(uc_engine *uc, const CallContext &call, const char *what) {
    static const int kIds[16] = {UC_M68K_REG_D0, UC_M68K_REG_D1, UC_M68K_REG_D2, UC_M68K_REG_D3,
                                 UC_M68K_REG_D4, UC_M68K_REG_D5, UC_M68K_REG_D6, UC_M68K_REG_D7,
                                 UC_M68K_REG_A0, UC_M68K_REG_A1, UC_M68K_REG_A2, UC_M68K_REG_A3,
                                 UC_M68K_REG_A4, UC_M68K_REG_A5, UC_M68K_REG_A6, UC_M68K_REG_A7};
    uint32_t regs[16] = {};
    uint32_t pc = 0, sr = 0;
    // The print loop relies on this order: row 1, column 7 is index 15, which is A7.
    for (int i = 0; i < 16; ++i) uc_reg_read(uc, kIds[i], &regs[i]);
    uc_reg_read(uc, UC_M68K_REG_PC, &pc);
    uc_reg_read(uc, UC_M68K_REG_SR, &sr);

    // Needed because _exit() below doesn't flush stdio buffers; doing it first also puts the
    // program's output ahead of the report.
    fflush(stdout);
    fprintf(stderr, "68k fault: %s at PC 0x%08x\n", what, pc);
    if (call.isCall) {
        const char *name = entryName(call.offset);
        fprintf(stderr, "  in %s (entry %d of the library at 0x%08x)\n", name ? name : "an unknown routine",
                call.offset, call.base);
    } else {
        fprintf(stderr, "  in %s\n", call.what);
    }
    for (int row = 0; row < 2; ++row) {
        fprintf(stderr, " ");
        for (int i = 0; i < 8; ++i) fprintf(stderr, " %c%d=%08x", row ? 'A' : 'D', i, regs[8 * row + i]);
        fprintf(stderr, "\n");
    }
    fprintf(stderr, "  SR=%04x; the program ends\n", sr & 0xFFFF);
    fflush(stderr);
    _exit(kFaultExitCode);
}

} // namespace host::emul
