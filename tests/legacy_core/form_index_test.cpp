// A picture's chunks are found in one walk per open image: a picture read again, and an
// animation's first frame, whose BMHD every later frame uses, are not walked again. The tests
// put many empty chunks before the BMHD and break the first of them once the image has been
// read: a walk from the form's start would stop there (kIffBadChunk), as a fresh image with the
// same break shows; the image read before keeps working.
#include <gtest/gtest.h>

#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "support/iff_read.h"
#include "vellum_core.h"

namespace {

constexpr uint32_t kWidth = 48, kHeight = 10, kDepth = 3;
constexpr uint32_t kEmptyChunks = 1000;

// The first empty chunk at `at` claims more than its form holds.
void breakChunkAt(uint8_t *image, size_t at) {
    image[at + 4] = 0x7F;
    image[at + 5] = 0xFF;
}

std::vector<uint8_t> indicesOf(const Indexed &picture) { return picture.pixels; }

TEST(FormIndex, APictureReadAgainIsNotWalkedAgain) {
    const Indexed picture = randomPicture(kWidth, kHeight, kDepth, 7);
    IlbmOptions options;
    options.camg = 0x8004;
    const Bytes file = withEmptyChunks(ilbm(picture, options), 12, {0}, kEmptyChunks);
    ServedFile f("index.iff", file);
    OpenedImage image(f.name()), fresh(f.name());
    ASSERT_TRUE(image && fresh);
    GuardedBitMap bitmap(rowBytesOf(kWidth), kHeight, kDepth);
    ASSERT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 1);
    breakChunkAt(image.get(), 12);
    breakChunkAt(fresh.get(), 12);

    GuardedBitMap again(rowBytesOf(kWidth), kHeight, kDepth), other(rowBytesOf(kWidth), kHeight, kDepth);
    EXPECT_EQ(vellum::DecodePic(fresh.get(), other.record()), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadChunk) << "a walk from the start sees the broken chunk";

    EXPECT_EQ(vellum::DecodePic(image.get(), again.record()), 1);
    EXPECT_EQ(again.indices(kWidth, kHeight), indicesOf(picture));
    uint16_t colours[256] = {};
    EXPECT_EQ(vellum::GetColorTab(image.get(), colours), int32_t(picture.palette.size()));
    EXPECT_EQ(vellum::GetViewModes(image.get()), 0x8004u);
    const uint8_t *header = static_cast<const uint8_t *>(vellum::GetBMHD(image.get()));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(be16(header), kWidth);
}

TEST(FormIndex, LaterFramesDoNotWalkTheFirstFrameAgain) {
    const Indexed first = randomPicture(kWidth, kHeight, kDepth, 3);
    std::vector<Indexed> pictures{first};
    for (uint32_t k = 1; k < 5; ++k) pictures.push_back(changedPicture(pictures.back(), k));
    // The first frame's own chunks begin behind "FORM n ANIM FORM n ILBM".
    const Bytes file = withEmptyChunks(anim(pictures, DeltaKind::byteVertical), 24, {0, 12}, kEmptyChunks);
    ServedFile f("index.anim", file);
    OpenedImage image(f.name()), fresh(f.name());
    ASSERT_TRUE(image && fresh);
    uint8_t *frame = image.get() + 12;
    GuardedBitMap a(rowBytesOf(kWidth), kHeight, kDepth), b(rowBytesOf(kWidth), kHeight, kDepth);
    ASSERT_EQ(vellum::DecodePic(frame, a.record()), 1);
    ASSERT_EQ(vellum::DecodePic(frame, b.record()), 1);
    breakChunkAt(image.get(), 24);
    breakChunkAt(fresh.get(), 24);

    // A fresh image: the second frame needs the first frame's BMHD, and the walk to it fails.
    uint8_t *freshSecond = static_cast<uint8_t *>(vellum::FindChunk(fresh.get() + 12, 0));
    ASSERT_NE(freshSecond, nullptr);
    EXPECT_EQ(vellum::ModifyFrame(freshSecond, a.record()), 0);

    GuardedBitMap *buffers[2] = {&a, &b};
    ASSERT_EQ(vellum::DecodePic(frame, a.record()), 1);
    for (size_t k = 1; k < pictures.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        frame = static_cast<uint8_t *>(vellum::FindChunk(frame, 0));
        ASSERT_NE(frame, nullptr);
        GuardedBitMap &target = *buffers[k % 2];
        ASSERT_EQ(vellum::ModifyFrame(frame, target.record()), 1) << "error " << vellum::IFFError();
        EXPECT_EQ(target.indices(kWidth, kHeight), indicesOf(pictures[k]));
    }
}

// What a walk finds, the index finds too, every time it is asked: a broken chunk before the one
// asked for, a chunk that is missing, and a new image in a slot that held another.
TEST(FormIndex, AnswersAsAWalkDoesEveryTime) {
    const Indexed picture = randomPicture(kWidth, kHeight, kDepth, 9);
    const Bytes bmhdChunk = chunk("BMHD", bmhd(kWidth, kHeight, kDepth, 0, 1));
    const Bytes bodyChunk = chunk("BODY", body(picture, true));
    const struct {
        const char *what;
        Bytes file;
        int32_t expected; // error of DecodePic, 0: it decodes
    } cases[] = {
        {"a chunk past the form before BODY",
         form("ILBM", {bmhdChunk, chunkClaiming("XTRA", 0x10000, {1, 2, 3, 4}), bodyChunk}), vellum::kIffBadChunk},
        {"no BODY", form("ILBM", {bmhdChunk, chunk("CMAP", cmap(picture.palette))}), vellum::kIffNoBody},
        {"no BMHD", form("ILBM", {bodyChunk}), vellum::kIffNoBmhd},
        {"a whole picture", form("ILBM", {bmhdChunk, bodyChunk}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int open = 0; open < 2; ++open) { // the second time in the slot the first one left
            ServedFile f("answers.iff", c.file);
            OpenedImage image(f.name());
            ASSERT_TRUE(image);
            for (int call = 0; call < 3; ++call) {
                GuardedBitMap bitmap(rowBytesOf(kWidth), kHeight, kDepth);
                EXPECT_EQ(vellum::DecodePic(image.get(), bitmap.record()), c.expected ? 0 : 1);
                EXPECT_EQ(vellum::IFFError(), c.expected) << "call " << call;
                if (!c.expected) {
                    EXPECT_EQ(bitmap.indices(kWidth, kHeight), indicesOf(picture));
                }
            }
        }
    }
}

} // namespace
