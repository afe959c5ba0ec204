// The table of malformed files (support/malformed_cases.cpp): each fails cleanly with its own
// error value, or is accepted, and leaves no memory or file behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "hosted_sys.h"
#include "malformed_cases.h"
#include "support/iff_read.h"
#include "vellum_core.h"

namespace {

// Each table entry is served as a file and opened, then taken as far as its check asks: the view
// modes, one decoded picture or a whole playback. A stage that fails returns at once, so the error
// read is the one that stage left. The first test compares each outcome with the table and then
// looks for leaked memory and open files.
struct Outcome {
    bool succeeded;
    int32_t error;
};

// Bitmaps for these files are kept small whatever the header says: DecodePic clips.
struct Size {
    uint32_t width, height, depth, bytesPerRow, rows;
};

// A zero width, height or depth becomes 1. Only the bitmap's row bytes and rows are capped: a
// header claiming 65535 by 65535 keeps those sizes but gets rows of 128 bytes, 64 of them.
Size sizeOf(const uint8_t *bmhd) {
    Size s;
    s.width = std::max<uint32_t>(be16(bmhd), 1);
    s.height = std::max<uint32_t>(be16(bmhd + 2), 1);
    s.depth = std::clamp<uint32_t>(bmhd[8], 1, 8);
    s.bytesPerRow = std::min<uint32_t>(rowBytesOf(s.width), 128);
    s.rows = std::min<uint32_t>(s.height, 64);
    return s;
}

// The served file and the image are locals, so both are released before the caller counts blocks
// and files.
Outcome run(const MalformedCase &c) {
    ServedFile f(c.name + ".iff", c.file);
    OpenedImage image(f.name());
    if (!image) return {false, vellum::IFFError()};
    if (c.check == Check::open) return {true, vellum::IFFError()};
    if (c.check == Check::modes) {
        vellum::GetViewModes(image.get());
        return {vellum::IFFError() == 0, vellum::IFFError()};
    }
    // A playback case is an ANIM, whose first frame lies behind the 12 bytes of outer FORM
    // identifier, length and type; that frame holds the BMHD.
    uint8_t *picture = c.check == Check::play ? image.get() + 12 : image.get();
    const uint8_t *bmhd = static_cast<const uint8_t *>(vellum::GetBMHD(picture));
    if (!bmhd) return {false, vellum::IFFError()};
    const Size s = sizeOf(bmhd);
    if (c.check == Check::decode) {
        GuardedBitMap bitmap(s.bytesPerRow, s.rows, s.depth);
        const bool decoded = vellum::DecodePic(picture, bitmap.record()) == 1;
        return {decoded, vellum::IFFError()};
    }
    Playback how;
    how.bytesPerRow = s.bytesPerRow;
    how.rows = s.rows;
    const Played played = play(image.get(), s.width, s.height, s.depth, how);
    return {played.error == 0, played.error};
}

TEST(MalformedFiles, EachFailsCleanlyWithItsOwnError) {
    const auto cases = malformedCases();
    ASSERT_GE(cases.size(), 40u);
    // Counted once for the whole loop, so a leak also fails every later case: the first name
    // reported is the culprit.
    const size_t blocks = vellum::hosted::liveBlocks();
    for (const MalformedCase &c : cases) {
        const Outcome o = run(c);
        EXPECT_EQ(o.error, c.expected) << c.name;
        EXPECT_EQ(o.succeeded, c.expected == vellum::kIffOk) << c.name;
        EXPECT_EQ(vellum::hosted::liveBlocks(), blocks) << c.name << ": memory left behind";
        EXPECT_EQ(vellum::hosted::openFiles(), 0u) << c.name << ": a file left open";
    }
}

TEST(MalformedFiles, NamesAreUnique) {
    auto cases = malformedCases();
    std::vector<std::string> names;
    for (const auto &c : cases) names.push_back(c.name);
    // adjacent_find sees only neighbours, so equal names must be sorted together first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

} // namespace
