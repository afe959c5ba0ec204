// The module's records as the platform lays them out: 32-bit big-endian words, a 60-byte
// interface header with slot i at byte 60 + 4 * i, a packed 26-byte resident tag. Expected
// values are those layout rules and the operation table, read back byte by byte.
#include "module.h"
#include "module/fake_exec.h"
#include "module/operation_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <stddef.h>
#include <string.h>
#include <vector>

static_assert(UINTPTR_MAX == 0xFFFFFFFF && sizeof(APTR) == 4, "built for the platform's 32-bit layout");

namespace {

constexpr size_t SlotByte(int slot) { return 60 + 4 * size_t(slot); }

#define SLOT_AT(field, slot, enumerated)                                                                               \
    static_assert(offsetof(struct VellumIFace, field) == SlotByte(slot), #field " lies at its byte");                  \
    static_assert(sizeof(((struct VellumIFace *)0)->field) == 4, #field " is one word");                               \
    static_assert(enumerated < 0 || enumerated == slot, #field " has its slot number")

SLOT_AT(Obtain, 0, VELL_SLOT_Obtain);
SLOT_AT(Release, 1, VELL_SLOT_Release);
SLOT_AT(Reserved2, 2, -1);
SLOT_AT(Reserved3, 3, -1);
SLOT_AT(Reserved13, 13, -1);
SLOT_AT(Reserved15, 15, -1);
SLOT_AT(Reserved16, 16, -1);
SLOT_AT(Reserved17, 17, -1);
#define VELL_OP(slot, name, offset, result, ...) SLOT_AT(VELL_##name, slot, VELL_SLOT_##name);
#include <libraries/vellum_ops.def>
#undef VELL_OP
static_assert(sizeof(struct VellumIFace) == SlotByte(24), "24 slots and nothing behind them");

// The exec interface shares the header; tag lists and the register set are 32-bit words.
static_assert(offsetof(struct ExecIFace, Obtain) == SlotByte(0), "exec's slots follow the header");
static_assert(sizeof(struct TagItem) == 8, "a tag is a pair of 32-bit words");
static_assert(sizeof(struct EmulatorRegisters) == 16 * 4, "sixteen 32-bit registers");

// A 32-bit word as the platform stores it: most significant byte first.
ULONG BigEndianWord(const UBYTE *bytes) {
    return (ULONG(bytes[0]) << 24) | (ULONG(bytes[1]) << 16) | (ULONG(bytes[2]) << 8) | ULONG(bytes[3]);
}

// The 32-bit address of data or of a routine.
template <typename T>
ULONG Address(T *p) {
    return ULONG(IPTR(p));
}

// The entry point that the record's bytes hold at `offset`.
template <typename Routine>
Routine At(const struct VellumIFace *record, size_t offset) {
    Routine routine;
    static_assert(sizeof routine == 4, "an entry point is one word");
    memcpy(&routine, (const UBYTE *)record + offset, sizeof routine);
    return routine;
}

TEST(PlatformLayout, ResidentTagFieldByField) {
    const UBYTE *tag = (const UBYTE *)&MyResident;
    const ULONG self = Address(tag);
    const ULONG name = BigEndianWord(tag + 14);
    EXPECT_EQ(self % 2, 0u) << "the tag lies at an even address";
    EXPECT_STREQ((const char *)(IPTR)name, "vellum.library.main");
    // The fields in byte order, each right behind the one before: 26 bytes, no padding.
    const struct {
        size_t byte, width;
        ULONG value;
        const char *what;
    } fields[] = {
        {0, 2, 0x4AFC, "match word"},
        {2, 4, self, "self pointer"},
        {6, 4, self + 26, "end-skip: the first byte behind the tag"},
        {10, 1, 0x20, "flags: native init routine, nothing else"},
        {11, 1, 0, "version"},
        {12, 1, 0, "type"},
        {13, 1, 0x88, "priority -120"},
        {14, 4, name, "name"},
        {18, 4, name, "id string: the name's own string"},
        {22, 4, Address(InitFunction), "init routine"},
    };
    size_t next = 0;
    for (const auto &field : fields) {
        EXPECT_EQ(field.byte, next) << field.what;
        ULONG value = 0;
        for (size_t i = 0; i < field.width; ++i) value = (value << 8) | tag[field.byte + i];
        EXPECT_EQ(value, field.value) << field.what;
        next = field.byte + field.width;
    }
    EXPECT_EQ(next, 26u);
}

// 0 for an empty slot, the end marker last, the address of the table's routine otherwise.
TEST(PlatformLayout, VectorTableWordByWord) {
    static_assert(sizeof(main_vectors) == 25 * 4, "25 words of 32 bits");
    const UBYTE *table = (const UBYTE *)main_vectors;
    for (int slot = 0; slot < 24; ++slot) {
        const LibraryOperation *op = operationInSlot(slot);
        const ULONG expected = slot == 0   ? Address(_Vellum_Obtain)
                               : slot == 1 ? Address(_Vellum_Release)
                               : op        ? Address(op->routine)
                                           : 0;
        EXPECT_EQ(BigEndianWord(table + 4 * slot), expected) << "word " << slot;
    }
    EXPECT_EQ(BigEndianWord(table + 4 * 24), 0xFFFFFFFFu) << "end marker";
}

// Calls made as a program makes them on the platform: the entry point read from the record's
// bytes at the slot's offset.
TEST(PlatformLayout, CallsThroughByteOffsetsReachTheirRoutines) {
    constexpr ULONG kBase = 0x10012340, kIff = 0x10505050, kName = 0x10404040;
    struct Case {
        size_t byte;
        const char *what;
        ULONG d0;                                                // what the legacy routine leaves
        std::function<ULONG(struct VellumIFace *, size_t)> call; // through the entry point at `byte`
        ULONG result;
        std::vector<ULONG> words;
    } cases[] = {
        // Entry -36, the handle in A1, the base in A6; no result.
        {76,
         "closes the handle",
         0x12345678,
         [](auto *record, size_t byte) {
             At<void (*)(struct VellumIFace *, APTR)>(record, byte)(record, (APTR)(IPTR)kIff);
             return ULONG(0);
         },
         0,
         {0x80000015, 0xFFFFFFDC, 0x8000000A, kIff, 0x8000000F, kBase, 0}},
        // Entry -78, no argument, the base in A6.
        {104,
         "asks for the last error",
         0xFFFFFFF4,
         [](auto *record, size_t byte) { return ULONG(At<LONG (*)(struct VellumIFace *)>(record, byte)(record)); },
         ULONG(-12),
         {0x80000015, 0xFFFFFFB2, 0x8000000F, kBase, 0}},
        // Entry -120, the name in A0, the mode in D0, the base in A6.
        {132,
         "opens the file",
         0x10707070,
         [](auto *record, size_t byte) {
             return Address(At<APTR (*)(struct VellumIFace *, CONST_STRPTR, LONG)>(record, byte)(
                 record, (CONST_STRPTR)(IPTR)kName, 1));
         },
         0x10707070,
         {0x80000015, 0xFFFFFF88, 0x80000009, kName, 0x80000001, 1, 0x8000000F, kBase, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeExec exec;
        struct VellumIFace record;
        exec.makeRecord(record, kBase);
        exec.result = c.d0;
        EXPECT_EQ(c.call(&record, c.byte), c.result);
        EXPECT_EQ(exec.requests, 1);
        EXPECT_EQ(exec.start, (APTR)(IPTR)kBase);
        EXPECT_EQ(exec.words, c.words);
    }
}

} // namespace
