/*
 * Two lookup tables for fault reports, from library entry offsets to routine names and from
 * exception vector numbers to descriptions. Both lookups return static strings, so the caller
 * frees nothing.
 */
#include "host/emul/gate/fault.h"

namespace host::emul {
namespace {

struct EntryName {
    int32_t offset;
    const char *name;
};

// The list in the .def file expands here to one pair per VELL_OP line.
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
    // A vector inside the table can still give null, as 0, 1 and 12 do.
    if (vector < sizeof kVectors / sizeof kVectors[0]) return kVectors[vector];
    return nullptr;
}

} // namespace host::emul
