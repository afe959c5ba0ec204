// The module's records as the platform lays them out: 32-bit big-endian words, a 60-byte
// interface header with slot i at byte 60 + 4 * i, a packed 26-byte resident tag. Expected
// values are those layout rules and the slot table, read back byte by byte.
#include "module/fake_exec.h"
#include "module.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

static_assert(UINTPTR_MAX == 0xFFFFFFFF && sizeof(APTR) == 4, "built for the platform's 32-bit layout");

namespace {

constexpr size_t SlotByte(int slot) { return 60 + 4 * size_t(slot); }

#define SLOT_AT(field, slot, enumerated)                                                                \
    static_assert(offsetof(struct VellumIFace, field) == SlotByte(slot), #field " lies at its byte"); \
    static_assert(sizeof(((struct VellumIFace *)0)->field) == 4, #field " is one word");              \
    static_assert(enumerated < 0 || enumerated == slot, #field " has its slot number")

SLOT_AT(Obtain, 0, VELL_SLOT_Obtain);
SLOT_AT(Release, 1, VELL_SLOT_Release);
SLOT_AT(Reserved2, 2, -1);
SLOT_AT(Reserved3, 3, -1);
SLOT_AT(VELL_CloseIFF, 4, VELL_SLOT_CloseIFF);
SLOT_AT(VELL_FindChunk, 5, VELL_SLOT_FindChunk);
SLOT_AT(VELL_GetBMHD, 6, VELL_SLOT_GetBMHD);
SLOT_AT(VELL_GetColorTab, 7, VELL_SLOT_GetColorTab);
SLOT_AT(VELL_DecodePic, 8, VELL_SLOT_DecodePic);
SLOT_AT(VELL_SaveBitMap, 9, VELL_SLOT_SaveBitMap);
SLOT_AT(VELL_SaveClip, 10, VELL_SLOT_SaveClip);
SLOT_AT(VELL_IFFError, 11, VELL_SLOT_IFFError);
SLOT_AT(VELL_GetViewModes, 12, VELL_SLOT_GetViewModes);
SLOT_AT(Reserved13, 13, -1);
SLOT_AT(VELL_ModifyFrame, 14, VELL_SLOT_ModifyFrame);
SLOT_AT(Reserved15, 15, -1);
SLOT_AT(Reserved16, 16, -1);
SLOT_AT(Reserved17, 17, -1);
SLOT_AT(VELL_OpenIFF, 18, VELL_SLOT_OpenIFF);
SLOT_AT(VELL_PushChunk, 19, VELL_SLOT_PushChunk);
SLOT_AT(VELL_PopChunk, 20, VELL_SLOT_PopChunk);
SLOT_AT(VELL_WriteChunkBytes, 21, VELL_SLOT_WriteChunkBytes);
SLOT_AT(VELL_CompressBlock, 22, VELL_SLOT_CompressBlock);
SLOT_AT(VELL_DecompressBlock, 23, VELL_SLOT_DecompressBlock);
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
ULONG Address(T *p) { return ULONG(IPTR(p)); }

TEST(PlatformLayout, ResidentTagByteByByte) {
    const UBYTE *tag = (const UBYTE *)&MyResident;
    const ULONG self = Address(tag);
    EXPECT_EQ(self % 2, 0u) << "the tag lies at an even address";
    EXPECT_EQ(tag[0], 0x4A);
    EXPECT_EQ(tag[1], 0xFC);
    EXPECT_EQ(BigEndianWord(tag + 2), self) << "self pointer";
    EXPECT_EQ(BigEndianWord(tag + 6), self + 26) << "end-skip: the first byte behind the tag";
    EXPECT_EQ(tag[10], 0x20) << "flags: native init routine, nothing else";
    EXPECT_EQ(tag[11], 0) << "version";
    EXPECT_EQ(tag[12], 0) << "type";
    EXPECT_EQ(tag[13], 0x88) << "priority -120";
    const ULONG name = BigEndianWord(tag + 14);
    EXPECT_EQ(BigEndianWord(tag + 18), name) << "the id string is the name's own string";
    EXPECT_STREQ((const char *)(IPTR)name, "vellum.library.main");
    EXPECT_EQ(BigEndianWord(tag + 22), Address(InitFunction)) << "init routine";
}

TEST(PlatformLayout, VectorTableWordByWord) {
    // 0 for an empty slot, the end marker last, the routine's address otherwise.
    const ULONG expected[25] = {
        Address(_Vellum_Obtain),
        Address(_Vellum_Release),
        0,
        0,
        Address(_Vellum_VELL_CloseIFF),
        Address(_Vellum_VELL_FindChunk),
        Address(_Vellum_VELL_GetBMHD),
        Address(_Vellum_VELL_GetColorTab),
        Address(_Vellum_VELL_DecodePic),
        Address(_Vellum_VELL_SaveBitMap),
        Address(_Vellum_VELL_SaveClip),
        Address(_Vellum_VELL_IFFError),
        Address(_Vellum_VELL_GetViewModes),
        0,
        Address(_Vellum_VELL_ModifyFrame),
        0,
        0,
        0,
        Address(_Vellum_VELL_OpenIFF),
        Address(_Vellum_VELL_PushChunk),
        Address(_Vellum_VELL_PopChunk),
        Address(_Vellum_VELL_WriteChunkBytes),
        Address(_Vellum_VELL_CompressBlock),
        Address(_Vellum_VELL_DecompressBlock),
        0xFFFFFFFF,
    };
    static_assert(sizeof(main_vectors) == 25 * 4, "25 words of 32 bits");
    const UBYTE *table = (const UBYTE *)main_vectors;
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(BigEndianWord(table + 4 * i), expected[i]) << "word " << i;
    }
}

// Calls made as a program makes them on the platform: the entry point read from the record's
// bytes at the slot's offset.
class CallThroughByteOffset : public ::testing::Test {
  protected:
    static constexpr ULONG kBase = 0x10012340, kIff = 0x10505050, kName = 0x10404040;
    FakeExec exec;
    struct VellumIFace record;
    void SetUp() override { exec.makeRecord(record, kBase); }

    template <typename Routine>
    Routine At(size_t offset) {
        Routine routine;
        static_assert(sizeof routine == 4, "an entry point is one word");
        memcpy(&routine, (const UBYTE *)&record + offset, sizeof routine);
        return routine;
    }
};

TEST_F(CallThroughByteOffset, Byte76ClosesTheHandle) {
    exec.result = 0x12345678;
    At<void (*)(struct VellumIFace *, APTR)>(76)(&record, (APTR)(IPTR)kIff);
    EXPECT_EQ(exec.requests, 1);
    EXPECT_EQ(exec.start, (APTR)(IPTR)kBase);
    // Entry -36, the handle in A1, the base in A6.
    EXPECT_EQ(exec.words, (std::vector<ULONG>{0x80000015, 0xFFFFFFDC, 0x8000000A, kIff, 0x8000000F, kBase, 0}));
}

TEST_F(CallThroughByteOffset, Byte104AsksForTheLastError) {
    exec.result = 0xFFFFFFF4;
    LONG error = At<LONG (*)(struct VellumIFace *)>(104)(&record);
    EXPECT_EQ(error, -12);
    EXPECT_EQ(exec.requests, 1);
    // Entry -78, no argument, the base in A6.
    EXPECT_EQ(exec.words, (std::vector<ULONG>{0x80000015, 0xFFFFFFB2, 0x8000000F, kBase, 0}));
}

TEST_F(CallThroughByteOffset, Byte132OpensTheFile) {
    exec.result = 0x10707070;
    APTR handle = At<APTR (*)(struct VellumIFace *, CONST_STRPTR, LONG)>(132)(&record, (CONST_STRPTR)(IPTR)kName, 1);
    EXPECT_EQ(Address(handle), 0x10707070u);
    EXPECT_EQ(exec.requests, 1);
    // Entry -120, the name in A0, the mode in D0, the base in A6.
    EXPECT_EQ(exec.words,
              (std::vector<ULONG>{0x80000015, 0xFFFFFF88, 0x80000009, kName, 0x80000001, 1, 0x8000000F, kBase, 0}));
}

} // namespace
