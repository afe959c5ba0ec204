// The record's own routines, the vector table, the resident tag and the installation.
#include "fake_exec.h"
#include "module.h"
#include "operation_list.h"

#include <gtest/gtest.h>

#include <string.h>
#include <thread>

namespace {

// Both routines return the count as it was before the call, so obtaining at 5 returns 5 and leaves
// 6, and releasing then returns 6 and leaves 5.
TEST(Record, ObtainAndReleaseReturnTheCountBeforeTheChange) {
    struct VellumIFace record {};
    record.Data.RefCount = 5;
    EXPECT_EQ(_Vellum_Obtain(&record), 5u);
    EXPECT_EQ(record.Data.RefCount, 6u);
    EXPECT_EQ(_Vellum_Release(&record), 6u);
    EXPECT_EQ(record.Data.RefCount, 5u);
    // The count is unsigned, so a release at 0 wraps round to 0xFFFFFFFF instead of stopping or
    // going negative.
    record.Data.RefCount = 0;
    EXPECT_EQ(_Vellum_Release(&record), 0u); // nothing happens at 0 but the count
    EXPECT_EQ(record.Data.RefCount, 0xFFFFFFFFu);
}

TEST(Record, NoUpdateIsLostBetweenThreads) {
    struct VellumIFace record {};
    record.Data.RefCount = 100;
    constexpr int kThreads = 8, kRounds = 20000;
    std::vector<std::thread> threads;
    // Each thread takes its own copy of t, because the loop goes on changing the variable while
    // the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&record, t] {
            for (int i = 0; i < kRounds; ++i) {
                _Vellum_Obtain(&record);
                // Odd threads give back each count they take, even threads keep theirs. A release
                // always follows the same thread's obtain, so the count never drops below the
                // starting 100.
                if (t % 2) _Vellum_Release(&record);
            }
        });
    for (auto &thread : threads) thread.join();
    // Four even threads keep 20000 each, so the count ends at 100 + 80000 = 80100; an increment or
    // decrement that is not atomic could end elsewhere. The joins above make this plain read free
    // of races.
    EXPECT_EQ(record.Data.RefCount, 100u + (kThreads / 2) * kRounds);
}

// The record's own two routines, then each operation's routine in the slot that the operation table gives
// it, 0 in every other slot, the end marker last.
TEST(VectorTable, HoldsEachOperationsRoutineInItsSlot) {
    static_assert(sizeof(main_vectors) == 25 * sizeof(APTR), "25 words");
    for (int slot = 0; slot < 24; ++slot) {
        const LibraryOperation *op = operationInSlot(slot);
        const APTR expected = slot == 0   ? (APTR)_Vellum_Obtain
                              : slot == 1 ? (APTR)_Vellum_Release
                              : op        ? op->routine
                                          : nullptr;
        EXPECT_EQ(main_vectors[slot], expected) << "word " << slot;
    }
    EXPECT_EQ(main_vectors[24], (APTR)(IPTR)-1);
}

// The test above takes its expected values from the operation table, so an entry wrongly added
// there would pass it. The slot numbers written out here catch that on both sides.
TEST(VectorTable, LeavesTheInterfacesEmptySlotsEmpty) {
    for (int slot : {2, 3, 13, 15, 16, 17}) {
        EXPECT_EQ(main_vectors[slot], nullptr) << "word " << slot;
        EXPECT_EQ(operationInSlot(slot), nullptr) << "slot " << slot;
    }
}

TEST(ResidentTag, DescribesTheModuleWhereverItIsLoaded) {
    const struct Resident &tag = MyResident;
    UWORD match;
    memcpy(&match, &tag.rt_MatchWord, sizeof match);
    EXPECT_EQ(match, 0x4AFC);
    EXPECT_EQ(tag.rt_MatchTag, &MyResident);
    EXPECT_EQ(tag.rt_EndSkip, (APTR)((UBYTE *)&MyResident + sizeof(struct Resident)));
    EXPECT_EQ(tag.rt_Flags, 0x20);
    EXPECT_EQ(tag.rt_Version, 0);
    EXPECT_EQ(tag.rt_Type, 0);
    EXPECT_EQ(tag.rt_Pri, -120);
    EXPECT_STREQ(tag.rt_Name, "vellum.library.main");
    // This compares addresses, not text: both fields must point to the same string.
    EXPECT_EQ(tag.rt_IdString, tag.rt_Name);
    EXPECT_EQ(tag.rt_Init, (APTR)InitFunction);
    EXPECT_EQ((IPTR)&MyResident % 2, 0u);
}

class Installation : public ::testing::Test {
  protected:
    FakeExec exec;
    struct Library library {};
    // Writes a pointer the way the expected call lines spell it. The longest 64-bit value needs 19
    // bytes with its prefix and terminator, so the buffer holds it.
    std::string hex(const void *p) {
        char text[24];
        snprintf(text, sizeof text, "0x%llx", (unsigned long long)(IPTR)p);
        return text;
    }
};

TEST_F(Installation, OpensMakesCompletesAndAdds) {
    exec.library = &library;
    InitFunction(nullptr, nullptr, &exec.base);
    // Stops the test on a wrong count, since the lines below index the list.
    ASSERT_EQ(exec.calls.size(), 3u);
    EXPECT_EQ(exec.calls[0], "OpenLibrary vellum.library 0");
    // The tags are compared as one string, so their order counts as well as their values.
    EXPECT_EQ(exec.calls[1], "MakeInterfaceTags " + hex(&library) + " 0x80000001 " + hex(main_vectors) +
                                 " 0x80000006 0x1 0x80000009 vellum.library.main 0x0");
    EXPECT_EQ(exec.calls[2], "AddInterface " + hex(&library) + " " + hex(&exec.made));
    EXPECT_EQ(exec.execPrivateAtAdd, &exec.iface); // complete before it can be found
    EXPECT_EQ(exec.made.Data.LibBase, &library);
}

TEST_F(Installation, WithoutTheLibraryNothingFollowsTheOpen) {
    exec.library = nullptr;
    InitFunction(nullptr, nullptr, &exec.base);
    // Comparing the whole list also rules out any further recorded call.
    EXPECT_EQ(exec.calls, std::vector<std::string>{"OpenLibrary vellum.library 0"});
}

TEST_F(Installation, WithoutARecordTheLibraryStaysOpenAndNothingIsAdded) {
    exec.library = &library;
    exec.makeFails = true;
    InitFunction(nullptr, nullptr, &exec.base);
    ASSERT_EQ(exec.calls.size(), 2u);
    EXPECT_EQ(exec.calls[0], "OpenLibrary vellum.library 0");
    // Only the start of the line is compared; the full arguments are checked in the successful
    // installation.
    EXPECT_EQ(exec.calls[1].rfind("MakeInterfaceTags ", 0), 0u);
}

} // namespace
