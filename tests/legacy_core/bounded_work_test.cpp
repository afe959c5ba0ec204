// Hostile frames and bodies (support/crafted.h): ops that move no row, columns the bitmap cannot
// show, ByteRun1 no-op bytes. What a well-formed file needs is applied as before; a flood is
// refused with its error value, so its cost stays bounded by the bitmap (bench/ measures it).
#include <gtest/gtest.h>

#include <algorithm>

#include "crafted.h"
#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "vellum_core.h"

namespace {

constexpr uint8_t kItem = 0x5A;

struct Kind {
    const char *name;
    DeltaKind kind;
};
const Kind kKinds[] = {
    {"5", DeltaKind::byteVertical},      {"7 short", DeltaKind::shortSeparate}, {"7 long", DeltaKind::longSeparate},
    {"8 short", DeltaKind::shortInline}, {"8 long", DeltaKind::longInline},
};

// `before` with the pixels [0, width) of the rows in `rows` set from kItem in every plane.
std::vector<uint8_t> withItems(const Indexed &before, uint32_t width, uint32_t planes,
                               const std::vector<uint32_t> &rows, uint32_t shownWidth) {
    std::vector<uint8_t> out;
    const uint8_t allPlanes = uint8_t((1u << planes) - 1);
    for (uint32_t y = 0; y < before.height; ++y) {
        const bool changed = std::find(rows.begin(), rows.end(), y) != rows.end();
        for (uint32_t x = 0; x < shownWidth; ++x) {
            const uint8_t index = uint8_t(before.at(x, y) & allPlanes);
            const bool set = (kItem >> (7 - x % 8)) & 1;
            out.push_back(changed && x < width ? (set ? allPlanes : 0) : index);
        }
    }
    return out;
}

// Every plane on one stream, in a 32 x 6 picture of 8 planes: a column may hold twice as many
// ops as the picture has rows, even ops that move no row (as ffmpeg, it goes on after them), not
// one more.
TEST(ModifyFrame, AColumnHoldsAtMostTwiceAsManyOpsAsRows) {
    constexpr uint32_t kWidth = 32, kRows = 6, kDepth = 8;
    const Indexed first = randomPicture(kWidth, kRows, kDepth, 4);
    const auto concatOps = [](RawColumn a, const RawColumn &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        const uint32_t itemWidth = 8 * itemBytes(k.kind);
        const uint32_t columns = 4 / itemBytes(k.kind);
        const bool byteOps = k.kind != DeltaKind::shortInline && k.kind != DeltaKind::longInline;
        const uint32_t floodLength = byteOps ? 255 : 100000; // the most a column's count can say, or plenty
        const struct {
            const char *what;
            RawColumn firstColumn;
            RawColumn otherColumns;
            int32_t expected;
            std::vector<uint32_t> changedRows; // of the first column, when applied
        } cases[] = {
            {"idle ops, then a run: twice the rows in all",
             concatOps(idleOps(2 * kRows - 1), {{RawOp::uniq, kRows}}),
             {},
             0,
             {0, 1, 2, 3, 4, 5}},
            {"one idle op more", concatOps(idleOps(2 * kRows), {{RawOp::uniq, kRows}}), {}, vellum::kIffBadDelta, {}},
            {"a flood in every column", idleOps(floodLength), idleOps(floodLength), vellum::kIffBadDelta, {}},
            {"single-row ops down the column",
             {{RawOp::skip, 1},
              {RawOp::uniq, 1},
              {RawOp::skip, 1},
              {RawOp::same, 1},
              {RawOp::skip, 1},
              {RawOp::uniq, 1}},
             {},
             0,
             {1, 3, 5}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<RawColumn> stream{c.firstColumn};
            while (stream.size() < columns) stream.push_back(c.otherColumns);
            ServedFile f("crafted.anim", animOfDelta(first, k.kind, sharedStreamDelta(k.kind, stream, kItem)));
            OpenedImage image(f.name());
            ASSERT_TRUE(image);
            const Played played = play(image.get(), kWidth, kRows, kDepth);
            EXPECT_EQ(played.error, c.expected);
            ASSERT_EQ(played.pictures.size(), c.expected ? 1u : 2u);
            if (!c.expected) {
                EXPECT_EQ(played.pictures[1], withItems(first, itemWidth, kDepth, c.changedRows, kWidth));
            }
        }
    }
}

// Columns right of the bitmap's edge and planes it does not have are never read: there even a
// run past the last row, which is refused wherever it is read, costs nothing, and what the bitmap
// shows is applied.
TEST(ModifyFrame, ReadsNothingTheBitmapCannotShow) {
    constexpr uint32_t kWidth = 64, kRows = 6, kDepth = 8, kShownBytes = 2, kShownDepth = 4;
    const Indexed first = randomPicture(kWidth, kRows, kDepth, 5);
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        const uint32_t size = itemBytes(k.kind);
        const uint32_t shownColumns = (kShownBytes + size - 1) / size;
        const RawColumn pastTheRows{{RawOp::skip, kRows + 1}};
        std::vector<RawColumn> stream(shownColumns, RawColumn{{RawOp::uniq, kRows}});
        while (stream.size() < 8 / size) stream.push_back(pastTheRows);
        Bytes dlta = sharedStreamDelta(k.kind, stream, kItem);
        // Planes 4 to 7, which the bitmap lacks, lead to a stream that is wrong from its start.
        const Bytes wrong = sharedStreamDelta(k.kind, {pastTheRows}, kItem);
        const uint32_t at = uint32_t(dlta.size());
        dlta.insert(dlta.end(), wrong.begin() + 64, wrong.end());
        for (uint32_t index : {4u, 5u, 6u, 7u, 12u, 13u, 14u, 15u}) set32(dlta, 4 * index, at);
        ServedFile f("crafted.anim", animOfDelta(first, k.kind, dlta));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        Playback how;
        how.bytesPerRow = kShownBytes;
        const Played played = play(image.get(), kWidth, kRows, kShownDepth, how);
        EXPECT_EQ(played.error, 0);
        ASSERT_EQ(played.pictures.size(), 2u);
        EXPECT_EQ(played.pictures[1],
                  withItems(first, 8 * kShownBytes, kShownDepth, {0, 1, 2, 3, 4, 5}, 8 * kShownBytes));
    }
}

// No-op bytes may take a row's packed data up to three times its length; one more, or a body of
// nothing else, is refused as bad ByteRun1 data.
TEST(DecodePic, NoOpsTakeARowToThreeTimesItsLengthAtMost) {
    const Indexed picture = randomPicture(40, 5, 3, 6); // rows of 6 bytes
    const struct {
        const char *what;
        Bytes body;
        int32_t expected;
    } cases[] = {
        {"three times a row's length of no-ops before every row", bodyWithNoOps(picture, 18), 0},
        {"one more", bodyWithNoOps(picture, 19), vellum::kIffBadByteRun1},
        {"a megabyte of no-ops", Bytes(1 << 20, 0x80), vellum::kIffBadByteRun1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ServedFile f("crafted.iff", form("ILBM", {chunk("BMHD", bmhd(40, 5, 3, 0, 1)), chunk("BODY", c.body)}));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        GuardedBitMap bitmap(6, 5, 3);
        EXPECT_EQ(vellum::DecodePic(image.get(), bitmap.record()), c.expected ? 0 : 1);
        EXPECT_EQ(vellum::IFFError(), c.expected);
        if (!c.expected) {
            EXPECT_EQ(bitmap.indices(40, 5), picture.pixels);
        }
    }
}

} // namespace
