// The library's jump table and Library record, built by the init routine in the image's bss.
//
// The classic layout, big-endian as everything on the 68k side:
//
//   base - 150 ... base - 6   25 entries of 6 bytes: JMP abs.l (0x4EF9, address)
//   base + 0                  Node: succ, pred (4 each), type, pri (1 each), name (4)
//   base + 14                 flags, pad (1 each), negsize, possize (2 each)
//   base + 20                 version, revision (2 each), idstring (4), sum (4), opencnt (2)
#include "legacy/m68k/entries.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// The operations of the operation table and their stubs; every other jump table entry does nothing.
struct Operation {
    int16_t offset;
    void (*stub)();
};

constexpr Operation kOperations[] = {
#define VELL_OP(slot, name, offset, result, ...) {offset, vellum_stub_##name},
#include "include/libraries/vellum_ops.def"
#undef VELL_OP
};

// Entries from -6 to the furthest operation's offset.
constexpr int furthestEntry() {
    int entries = 0;
    for (const Operation &op : kOperations)
        if (-op.offset / 6 > entries) entries = -op.offset / 6;
    return entries;
}

constexpr uint16_t kVersion = 23;
constexpr uint16_t kRevision = 0;
constexpr uint8_t kNodeLibrary = 9;                   // NT_LIBRARY
constexpr uint8_t kFlagsSumUsedChanged = 0x02 | 0x04; // LIBF_CHANGED | LIBF_SUMUSED
constexpr uint16_t kJumpOpcode = 0x4EF9;              // JMP abs.l
constexpr int kEntries = furthestEntry();             // 25: offsets -6 to -150

struct __attribute__((packed, aligned(2))) JumpEntry {
    uint16_t opcode;
    uint32_t target;
};

struct __attribute__((packed, aligned(2))) LibraryRecord {
    uint32_t succ, pred;
    uint8_t type;
    int8_t pri;
    uint32_t name;
    uint8_t flags, pad;
    uint16_t negSize, posSize;
    uint16_t version, revision;
    uint32_t idString;
    uint32_t sum;
    uint16_t openCount;
};

static_assert(sizeof(JumpEntry) == 6);
static_assert(offsetof(LibraryRecord, name) == 10 && offsetof(LibraryRecord, flags) == 14);
static_assert(offsetof(LibraryRecord, version) == 20 && offsetof(LibraryRecord, idString) == 24);
static_assert(sizeof(LibraryRecord) == 34);

// The table right in front of the record: entry k (offset -6k) is table[kEntries - k].
struct __attribute__((aligned(4))) LibraryImage {
    JumpEntry table[kEntries];
    LibraryRecord record;
};
static_assert(offsetof(LibraryImage, record) == 6 * kEntries);

LibraryImage library;

const char kName[] = "vellum.library";
const char kIdString[] = "vellum.library 23.0 (hosted 68k build)";

uint32_t address(const void *p) { return uint32_t(uintptr_t(p)); }
JumpEntry jumpTo(void (*routine)()) { return JumpEntry{kJumpOpcode, address(reinterpret_cast<void *>(routine))}; }

// Global constructors of the core, if it has any.
extern "C" void (*__init_array_start[])();
extern "C" void (*__init_array_end[])();

} // namespace

extern "C" uint32_t vellum_init() {
    for (void (**ctor)() = __init_array_start; ctor != __init_array_end; ++ctor) (*ctor)();

    for (int i = 0; i < kEntries; ++i) library.table[i] = jumpTo(vellum_stub_nothing);
    for (const Operation &op : kOperations) library.table[kEntries + op.offset / 6] = jumpTo(op.stub);

    uint32_t sum = 0;
    for (int i = 0; i < kEntries; ++i) sum += library.table[i].target;

    LibraryRecord &r = library.record;
    r = LibraryRecord{};
    r.type = kNodeLibrary;
    r.name = address(kName);
    r.flags = kFlagsSumUsedChanged;
    r.negSize = sizeof library.table;
    r.posSize = sizeof library.record;
    r.version = kVersion;
    r.revision = kRevision;
    r.idString = address(kIdString);
    r.sum = sum;
    return address(&library.record);
}
