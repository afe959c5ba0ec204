// Each legacy operation becomes exactly one emulator request: the words below are the calling
// convention of the 68k library, written out by hand (entry offset, one register tag per
// argument in argument order, A6 with the library base, the end tag), the one record of it that
// the operation table is checked against.
#include "fake_exec.h"
#include "module.h"
#include "operation_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <type_traits>

namespace {

// The values are all different, so two arguments swapped or loaded into the wrong register show up
// as a mismatch in the words. All lie below 0x7fff8000 and fit 32 bits, so they are expected in a
// request exactly as written here.
constexpr ULONG kBase = 0x10012340;
constexpr ULONG kForm = 0x10101010, kTable = 0x10202020, kBitmap = 0x10303030, kName = 0x10404040;
constexpr ULONG kIff = 0x10505050, kBuffer = 0x10606060;

// Makes a pointer of the wanted type from a 32-bit address. The step through IPTR widens the
// number to pointer size first, without sign extension. The tests only pass such pointers on or
// compare them, never read through them.
template <typename T = APTR>
T at(ULONG address) {
    return (T)(IPTR)address;
}

struct Case {
    const char *operation;
    // The void signature drops whatever the operation returns, so return values need tests of
    // their own further down.
    std::function<void(struct VellumIFace *)> call;
    // The complete expected request in order, from the offset pair to the end tag. It is compared
    // as a whole, so a changed order of register tags fails just as a wrong value does.
    std::vector<ULONG> words;
};

std::vector<Case> cases() {
    // In each row the second word is the entry's offset from the library base as a 32-bit two's
    // complement number: 0xFFFFFFDC is -36. Register tags count up from 0x80000001 for D0, so
    // 0x80000009 is A0, 0x8000000A is A1 and 0x8000000F is A6.
    return {
        {"VELL_CloseIFF",
         [](auto *i) { i->VELL_CloseIFF(i, at(kIff)); },
         {0x80000015, 0xFFFFFFDC, 0x8000000A, kIff, 0x8000000F, kBase, 0}},
        {"VELL_FindChunk",
         [](auto *i) { i->VELL_FindChunk(i, at(kForm), 0x424F4459); },
         {0x80000015, 0xFFFFFFD6, 0x8000000A, kForm, 0x80000001, 0x424F4459, 0x8000000F, kBase, 0}},
        {"VELL_GetBMHD",
         [](auto *i) { i->VELL_GetBMHD(i, at(kForm)); },
         {0x80000015, 0xFFFFFFD0, 0x8000000A, kForm, 0x8000000F, kBase, 0}},
        {"VELL_GetColorTab",
         [](auto *i) { i->VELL_GetColorTab(i, at(kForm), at<UWORD *>(kTable)); },
         {0x80000015, 0xFFFFFFCA, 0x8000000A, kForm, 0x80000009, kTable, 0x8000000F, kBase, 0}},
        {"VELL_DecodePic",
         [](auto *i) { i->VELL_DecodePic(i, at(kForm), at<struct BitMap *>(kBitmap)); },
         {0x80000015, 0xFFFFFFC4, 0x8000000A, kForm, 0x80000009, kBitmap, 0x8000000F, kBase, 0}},
        {"VELL_SaveBitMap",
         [](auto *i) {
             i->VELL_SaveBitMap(i, at<CONST_STRPTR>(kName), at<struct BitMap *>(kBitmap), at<UWORD *>(kTable), 0x11);
         },
         {0x80000015, 0xFFFFFFBE, 0x80000009, kName, 0x8000000A, kBitmap, 0x8000000B, kTable, 0x80000001, 0x11,
          0x8000000F, kBase, 0}},
        {"VELL_SaveClip",
         [](auto *i) {
             // The -5 must arrive as 0xFFFFFFFB, which shows that a negative argument fills the
             // whole register word. With eight arguments, this row also reaches registers that the
             // convention wants put back: A2 and D2 to D4.
             i->VELL_SaveClip(i, at<CONST_STRPTR>(kName), at<struct BitMap *>(kBitmap), at<UWORD *>(kTable), 0x22, -5,
                              6, 0x7777, 0x8888);
         },
         {0x80000015, 0xFFFFFFB8, 0x80000009, kName,      0x8000000A, kBitmap,    0x8000000B,
          kTable,     0x80000001, 0x22,       0x80000002, 0xFFFFFFFB, 0x80000003, 6,
          0x80000004, 0x7777,     0x80000005, 0x8888,     0x8000000F, kBase,      0}},
        {"VELL_IFFError", [](auto *i) { i->VELL_IFFError(i); }, {0x80000015, 0xFFFFFFB2, 0x8000000F, kBase, 0}},
        {"VELL_GetViewModes",
         [](auto *i) { i->VELL_GetViewModes(i, at(kForm)); },
         {0x80000015, 0xFFFFFFAC, 0x8000000A, kForm, 0x8000000F, kBase, 0}},
        {"VELL_ModifyFrame",
         [](auto *i) { i->VELL_ModifyFrame(i, at(kForm), at<struct BitMap *>(kBitmap)); },
         {0x80000015, 0xFFFFFFA0, 0x8000000A, kForm, 0x80000009, kBitmap, 0x8000000F, kBase, 0}},
        {"VELL_OpenIFF",
         [](auto *i) { i->VELL_OpenIFF(i, at<CONST_STRPTR>(kName), 0); },
         {0x80000015, 0xFFFFFF88, 0x80000009, kName, 0x80000001, 0, 0x8000000F, kBase, 0}},
        {"VELL_PushChunk",
         [](auto *i) { i->VELL_PushChunk(i, at(kIff), 0x494C424D, 0x464F524D); },
         {0x80000015, 0xFFFFFF82, 0x80000009, kIff, 0x80000001, 0x494C424D, 0x80000002, 0x464F524D, 0x8000000F, kBase,
          0}},
        {"VELL_PopChunk",
         [](auto *i) { i->VELL_PopChunk(i, at(kIff)); },
         {0x80000015, 0xFFFFFF7C, 0x80000009, kIff, 0x8000000F, kBase, 0}},
        {"VELL_WriteChunkBytes",
         [](auto *i) { i->VELL_WriteChunkBytes(i, at(kIff), at(kBuffer), 300); },
         {0x80000015, 0xFFFFFF76, 0x80000009, kIff, 0x8000000A, kBuffer, 0x80000001, 300, 0x8000000F, kBase, 0}},
        {"VELL_CompressBlock",
         [](auto *i) { i->VELL_CompressBlock(i, at(kBuffer), at(kTable), 1000, 1100); },
         {0x80000015, 0xFFFFFF70, 0x80000009, kBuffer, 0x8000000A, kTable, 0x80000001, 1000, 0x80000002, 1100,
          0x8000000F, kBase, 0}},
        {"VELL_DecompressBlock",
         [](auto *i) { i->VELL_DecompressBlock(i, at(kBuffer), at(kTable), 900, 4000); },
         {0x80000015, 0xFFFFFF6A, 0x80000009, kBuffer, 0x8000000A, kTable, 0x80000001, 900, 0x80000002, 4000,
          0x8000000F, kBase, 0}},
    };
}

// GoogleTest builds a new fixture for each test, so settings such as scribble and result do not
// carry over between tests. Within one test, the loops over the cases share the same exec and
// record.
class Forwarding : public ::testing::Test {
  protected:
    FakeExec exec;
    struct VellumIFace record;
    void SetUp() override { exec.makeRecord(record, kBase); }
};

TEST_F(Forwarding, EachOperationSendsOneRequestWithTheConventionsWords) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.operation);
        // The count adds up over calls, so it starts again for each case; otherwise the second
        // case would already see 2.
        exec.requests = 0;
        c.call(&record);
        EXPECT_EQ(exec.requests, 1);
        // The start address is the library base itself; the entry point is named only by the
        // offset pair inside the words.
        EXPECT_EQ(exec.start, at(kBase));
        EXPECT_EQ(exec.words, c.words);
        EXPECT_EQ(exec.words.size(), c.words.size());
    }
}

// The register-set words that a request's routine must put back, by the convention: A6, and every
// register among D2-D7 and A2-A5 that the request loads.
std::vector<int> preservedBy(const std::vector<ULONG> &words) {
    // A6 goes in first and unconditionally because each request loads it with the library base.
    // The range test below leaves its tag out, so it is not listed twice.
    std::vector<int> preserved = {A6};
    // Starts at 2 to skip the offset pair and steps over tag and value together. The bound i + 1
    // stops before the lone end tag.
    for (size_t i = 2; i + 1 < words.size(); i += 2) {
        // Turns a register tag into its index in the register set: 0x8000000B gives 10, which is
        // A2. D0, D1, A0 and A1 fail the test below, as the routine may change them freely.
        const int k = int(words[i] - 0x80000001);
        if ((k >= D2 && k <= D7) || (k >= A2 && k <= A5)) preserved.push_back(k);
    }
    return preserved;
}

// Gives null when the table has no operation of that name, so callers must check before using the
// result.
const LibraryOperation *operationNamed(const std::string &name) {
    for (const LibraryOperation &op : libraryOperations())
        if (name == op.name) return &op;
    return nullptr;
}

// A new operation of the operation table needs its row above; a row of an operation the table lacks is stale.
TEST(ConventionTable, HasARowForEveryOperationOfTheTableAndNoOther) {
    std::vector<std::string> rows, listed;
    for (const Case &c : cases()) rows.push_back(c.operation);
    for (const LibraryOperation &op : libraryOperations()) listed.push_back(op.name);
    // Sorting makes the order of the two tables irrelevant. Duplicates stay in the vectors, so a
    // row entered twice still fails.
    std::sort(rows.begin(), rows.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(rows, listed);
}

// The convention's result kinds: four truth values, no result from CloseIFF alone, whole words
// from the others.
TEST(ConventionTable, GivesEachOperationItsResultKind) {
    const std::set<std::string> truths = {"VELL_DecodePic", "VELL_SaveBitMap", "VELL_SaveClip", "VELL_ModifyFrame"};
    for (const LibraryOperation &op : libraryOperations()) {
        const std::string name = op.name;
        // An operation named in neither special case is expected to be WORD32, so a new one with a
        // truth value must also be added to the set above.
        const ResultKind expected = name == "VELL_CloseIFF" ? NONE : truths.count(name) ? TRUTH16 : WORD32;
        EXPECT_EQ(op.result, expected) << name;
    }
}

TEST_F(Forwarding, RequestSizesFollowTheArgumentCount) {
    // 2 words per argument + offset pair + A6 pair + end tag.
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.operation);
        const LibraryOperation *op = operationNamed(c.operation);
        // ASSERT leaves the test here, before the null pointer would be used for the register
        // count.
        ASSERT_NE(op, nullptr);
        c.call(&record);
        // CloseIFF has one argument, so 2 * 1 + 5 = 7 words.
        EXPECT_EQ(exec.words.size(), 2 * op->registers.size() + 5);
        std::string name = c.operation;
        // Fixed sizes for no arguments and for eight, so these two do not depend on the register
        // lists in the operation table.
        if (name == "VELL_IFFError") {
            EXPECT_EQ(exec.words.size(), 5u);
        } else if (name == "VELL_SaveClip") {
            EXPECT_EQ(exec.words.size(), 21u);
        }
    }
}

// On a host whose addresses are wider than the word, memory above 4 GiB never reaches the
// library as the arena address its low 32 bits would name: it goes as an address above any
// arena (which lies below 0x7fff8000), so the first access to it faults.
TEST_F(Forwarding, AnAddressAbove4GiBIsNeverCutIntoAnotherAddress) {
    if (sizeof(APTR) <= 4) GTEST_SKIP() << "every address fits the word here";
    // The low 32 bits stay free for the OR below: high | kTable is 0x300010202020, which plain
    // truncation would turn into kTable, a believable but wrong address.
    const uint64_t high = uint64_t(0x3000) << 32;
    record.VELL_GetColorTab(&record, at(kForm), (UWORD *)(uintptr_t)(high | kTable));
    // The checks below index up to word 5, so a short request must end the test first.
    ASSERT_EQ(exec.words.size(), 9u);
    EXPECT_EQ(exec.words[3], kForm); // an address that fits goes as it is
    EXPECT_NE(exec.words[5], kTable);
    EXPECT_GE(exec.words[5], 0x7fff8000u);
    // Now the first argument is the high one and the second fits, so both argument positions are
    // covered.
    record.VELL_DecodePic(&record, (APTR)(uintptr_t)(high | kForm), at<struct BitMap *>(kBitmap));
    EXPECT_NE(exec.words[3], kForm);
    EXPECT_GE(exec.words[3], 0x7fff8000u);
    EXPECT_EQ(exec.words[5], kBitmap);
}

TEST_F(Forwarding, PreservedRegistersComeBackAndTheOthersKeepWhatTheRoutineLeft) {
    exec.scribble = true;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.operation);
        const std::vector<int> preservedWords = preservedBy(c.words);
        // Refilled before each call, since the previous call left the routine's values behind.
        // Each register gets its own number, so a value put back into the wrong register is
        // noticed too.
        for (ULONG k = 0; k < 16; ++k) exec.regs.R[k] = 0x11110000 + k;
        c.call(&record);
        for (int k = 0; k < 16; ++k) {
            bool preserved = std::find(preservedWords.begin(), preservedWords.end(), k) != preservedWords.end();
            // For SaveClip, A2 (word 10) must read 0x1111000A again, while A1 (word 9) must hold
            // the routine's 0xDEAD0009.
            EXPECT_EQ(exec.regs.R[k], preserved ? 0x11110000u + k : 0xDEAD0000u + k) << "register word " << k;
        }
    }
}

// Checks preservedBy itself against lists written by hand, because the test before this one takes
// its expectations from it. The comparison depends on order: A6, then the registers as the
// request's tags list them.
TEST(Preserved, SaveBitMapAndSaveClipPutBackTheirOwnAndA6TheOthersOnlyA6) {
    for (const Case &c : cases()) {
        const std::string name = c.operation;
        const std::vector<int> expected = name == "VELL_SaveBitMap" ? std::vector<int>{A6, A2}
                                          : name == "VELL_SaveClip" ? std::vector<int>{A6, A2, D2, D3, D4}
                                                                    : std::vector<int>{A6};
        EXPECT_EQ(preservedBy(c.words), expected) << name;
    }
}

TEST_F(Forwarding, TruthValuesAreTheLow16BitsSignExtended) {
    using TruthCall = std::function<BOOL(struct VellumIFace *)>;
    const std::pair<const char *, TruthCall> truthOperations[] = {
        {"VELL_DecodePic", [](auto *i) { return i->VELL_DecodePic(i, at(kForm), at<struct BitMap *>(kBitmap)); }},
        {"VELL_ModifyFrame", [](auto *i) { return i->VELL_ModifyFrame(i, at(kForm), at<struct BitMap *>(kBitmap)); }},
        {"VELL_SaveBitMap",
         [](auto *i) {
             return i->VELL_SaveBitMap(i, at<CONST_STRPTR>(kName), at<struct BitMap *>(kBitmap), nullptr, 0);
         }},
        {"VELL_SaveClip",
         [](auto *i) {
             return i->VELL_SaveClip(i, at<CONST_STRPTR>(kName), at<struct BitMap *>(kBitmap), nullptr, 0, 0, 0, 1, 1);
         }},
    };
    // 0x00010000 is nonzero as a whole word but has zero low bits, so it must read as false.
    // 0xFFFF8000 keeps only 0x8000, which is -32768 as a signed 16-bit number.
    const std::pair<ULONG, LONG> results[] = {{0x00010000, 0}, {0x0000FFFF, -1}, {0x00000001, 1}, {0xFFFF8000, -32768}};
    for (const auto &[name, call] : truthOperations) {
        for (const auto &[d0, expected] : results) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(d0));
            exec.result = d0;
            // Widening to LONG makes the sign visible: an unsigned 16-bit result would turn 0xFFFF
            // into 65535 instead of -1.
            LONG widened = call(&record);
            EXPECT_EQ(widened, expected);
        }
    }
}

TEST_F(Forwarding, WordResultsComeBackUnchanged) {
    exec.result = 0xFFFFFFFF;
    EXPECT_EQ(record.VELL_IFFError(&record), -1);
    EXPECT_EQ(record.VELL_GetViewModes(&record, at(kForm)), 0xFFFFFFFFu);
    // Where pointers are wider than 32 bits, the result must be zero-extended; a sign-extended one
    // would have its upper half set and fail here.
    EXPECT_EQ((IPTR)record.VELL_OpenIFF(&record, at<CONST_STRPTR>(kName), 0), (IPTR)0xFFFFFFFFu);
    EXPECT_EQ((IPTR)record.VELL_FindChunk(&record, at(kForm), 0), (IPTR)0xFFFFFFFFu);
    EXPECT_EQ(record.VELL_GetColorTab(&record, at(kForm), at<UWORD *>(kTable)), -1);
    EXPECT_EQ(record.VELL_DecompressBlock(&record, at(kBuffer), at(kTable), 1, 1), -1);
    exec.result = 0x00010000; // not a truth value: nothing is cut
    EXPECT_EQ(record.VELL_PushChunk(&record, at(kIff), 0, 0), 0x00010000);
    // Checked at compile time: decltype does not evaluate the call, so no request is sent and the
    // null argument is never used.
    static_assert(std::is_void_v<decltype(record.VELL_CloseIFF(&record, nullptr))>, "CloseIFF has no result");
}

} // namespace
