// ModifyFrame with the hand-worked frames of the positional deltas (support/positional_cases.cpp):
// the planes each makes. Ops 2 and 4 have no other reader to compare with; for the others these
// pin down the details (cursor rule, row counting, spills) that the ffmpeg comparisons only
// sample.
#include <gtest/gtest.h>

#include "guarded_bitmap.h"
#include "harness.h"
#include "positional_cases.h"
#include "vellum_core.h"

namespace {

TEST(PositionalDeltas, MakeTheHandWorkedPlanes) {
    for (const PositionalCase &c : positionalCases()) {
        SCOPED_TRACE(c.name);
        ServedFile f("a.anim", positionalFile(c));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        void *second = vellum::FindChunk(image.get() + 12, 0);
        ASSERT_NE(second, nullptr);
        const uint32_t rowBytes = rowBytesOf(c.width);
        GuardedBitMap bitmap(rowBytes, c.height, c.depth);
        bitmap.fillPlanes(c.background);
        EXPECT_EQ(vellum::ModifyFrame(second, bitmap.record()), c.error ? 0 : 1);
        if (c.error) {
            EXPECT_EQ(vellum::IFFError(), c.error);
            continue;
        }
        ASSERT_EQ(c.planes.size(), c.depth);
        for (uint32_t p = 0; p < c.depth; ++p)
            EXPECT_EQ(Bytes(bitmap.plane(p), bitmap.plane(p) + rowBytes * c.height), hex(c.planes[p])) << "plane " << p;
    }
}

} // namespace
