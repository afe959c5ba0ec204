// The record's own routines, the vector table, the resident tag and the installation.
#include "fake_exec.h"
#include "module.h"

#include <gtest/gtest.h>

#include <string.h>
#include <thread>

namespace {

TEST(Record, ObtainAndReleaseReturnTheCountBeforeTheChange) {
    struct VellumIFace record {};
    record.Data.RefCount = 5;
    EXPECT_EQ(_Vellum_Obtain(&record), 5u);
    EXPECT_EQ(record.Data.RefCount, 6u);
    EXPECT_EQ(_Vellum_Release(&record), 6u);
    EXPECT_EQ(record.Data.RefCount, 5u);
    record.Data.RefCount = 0;
    EXPECT_EQ(_Vellum_Release(&record), 0u); // nothing happens at 0 but the count
    EXPECT_EQ(record.Data.RefCount, 0xFFFFFFFFu);
}

TEST(Record, NoUpdateIsLostBetweenThreads) {
    struct VellumIFace record {};
    record.Data.RefCount = 100;
    constexpr int kThreads = 8, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&record, t] {
            for (int i = 0; i < kRounds; ++i) {
                _Vellum_Obtain(&record);
                if (t % 2) _Vellum_Release(&record);
            }
        });
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(record.Data.RefCount, 100u + (kThreads / 2) * kRounds);
}

TEST(VectorTable, HasTwentyFourSlotsInTheInterfacesOrder) {
    const APTR expected[25] = {
        (APTR)_Vellum_Obtain, (APTR)_Vellum_Release, 0, 0,
        (APTR)_Vellum_VELL_CloseIFF, (APTR)_Vellum_VELL_FindChunk, (APTR)_Vellum_VELL_GetBMHD,
        (APTR)_Vellum_VELL_GetColorTab, (APTR)_Vellum_VELL_DecodePic, (APTR)_Vellum_VELL_SaveBitMap,
        (APTR)_Vellum_VELL_SaveClip, (APTR)_Vellum_VELL_IFFError, (APTR)_Vellum_VELL_GetViewModes, 0,
        (APTR)_Vellum_VELL_ModifyFrame, 0, 0, 0, (APTR)_Vellum_VELL_OpenIFF, (APTR)_Vellum_VELL_PushChunk,
        (APTR)_Vellum_VELL_PopChunk, (APTR)_Vellum_VELL_WriteChunkBytes, (APTR)_Vellum_VELL_CompressBlock,
        (APTR)_Vellum_VELL_DecompressBlock, (APTR)(IPTR)-1,
    };
    static_assert(sizeof(main_vectors) == 25 * sizeof(APTR), "25 words");
    for (int i = 0; i < 25; ++i) EXPECT_EQ(main_vectors[i], expected[i]) << "word " << i;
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
    EXPECT_EQ(tag.rt_IdString, tag.rt_Name);
    EXPECT_EQ(tag.rt_Init, (APTR)InitFunction);
    EXPECT_EQ((IPTR)&MyResident % 2, 0u);
}

class Installation : public ::testing::Test {
  protected:
    FakeExec exec;
    struct Library library {};
    std::string hex(const void *p) {
        char text[24];
        snprintf(text, sizeof text, "0x%llx", (unsigned long long)(IPTR)p);
        return text;
    }
};

TEST_F(Installation, OpensMakesCompletesAndAdds) {
    exec.library = &library;
    InitFunction(nullptr, nullptr, &exec.base);
    ASSERT_EQ(exec.calls.size(), 3u);
    EXPECT_EQ(exec.calls[0], "OpenLibrary vellum.library 0");
    EXPECT_EQ(exec.calls[1], "MakeInterfaceTags " + hex(&library) + " 0x80000001 " + hex(main_vectors) +
                                 " 0x80000006 0x1 0x80000009 vellum.library.main 0x0");
    EXPECT_EQ(exec.calls[2], "AddInterface " + hex(&library) + " " + hex(&exec.made));
    EXPECT_EQ(exec.execPrivateAtAdd, &exec.iface); // complete before it can be found
    EXPECT_EQ(exec.made.Data.LibBase, &library);
}

TEST_F(Installation, WithoutTheLibraryNothingFollowsTheOpen) {
    exec.library = nullptr;
    InitFunction(nullptr, nullptr, &exec.base);
    EXPECT_EQ(exec.calls, std::vector<std::string>{"OpenLibrary vellum.library 0"});
}

TEST_F(Installation, WithoutARecordTheLibraryStaysOpenAndNothingIsAdded) {
    exec.library = &library;
    exec.makeFails = true;
    InitFunction(nullptr, nullptr, &exec.base);
    ASSERT_EQ(exec.calls.size(), 2u);
    EXPECT_EQ(exec.calls[0], "OpenLibrary vellum.library 0");
    EXPECT_EQ(exec.calls[1].rfind("MakeInterfaceTags ", 0), 0u);
}

} // namespace
