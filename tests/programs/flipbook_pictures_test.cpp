// What flipbook shows, picture by picture: frame 1, 2, 3, ... n, then 3, ... n again, for ANIMs
// written by the project's tools and for a real file against ffmpeg's frames.
#include "programs/hosted_run.h"
#include "programs/iff_fixtures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace {

using iffwrite::DeltaOp;
using iffwrite::fourcc;
using iffwrite::Picture;

class FlipbookPictures : public ::testing::Test {
  protected:
    ScratchDir scratch;

    void expectShown(const std::string &file, const std::vector<std::string> &options,
                     const std::vector<RgbPicture> &expected) {
        HostedRun run = runHosted(scratch, "flipbook", {file, "0"}, options);
        EXPECT_EQ(run.process.out, "VELL_IFFError value is 0\n");
        expectPositionsInside(run, readFile(file));
        std::vector<RgbPicture> shown = run.frontPictures();
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_TRUE(samePicture(expected[i], shown[i])) << "picture " << i + 1;
    }
};

TEST_F(FlipbookPictures, FramesInFileOrderThenAgainFromTheThird) {
    struct Case {
        const char *what;
        int frames;    // pictures written
        bool covering; // every delta rewrites the whole picture; else a moving square
        iffwrite::DeltaOptions delta;
        bool wrapFrames; // two more frames that bring back pictures 1 and 2
        int chunkAfter;  // a chunk other than FORM behind this frame; 0: none
        int endAfter;    // the ANIM ends behind this frame, the rest of the file outside it; 0: at the end
        std::string options;
        std::vector<int> shown; // the file's frames, from 1, one a picture shown
    };
    const Case cases[] = {
        {"3 frames", 3, true, {DeltaOp::byteVertical}, false, 0, 0, "button_after=4", {1, 2, 3, 3, 3, 3}},
        {"4 frames, short vertical delta",
         4,
         true,
         {DeltaOp::vertical, false},
         false,
         0,
         0,
         "button_after=5",
         {1, 2, 3, 4, 3, 4, 3}},
        {"7 frames with wrap frames, long inline delta",
         5,
         false,
         {DeltaOp::verticalInline, true},
         true,
         0,
         0,
         "button_after=8",
         {1, 2, 3, 4, 5, 6, 7, 3, 4, 5}},
        {"6 frames with wrap frames, XOR byte delta",
         4,
         false,
         {DeltaOp::byteVertical, false, true},
         true,
         0,
         0,
         "button_after=7",
         {1, 2, 3, 4, 5, 6, 3, 4, 5}},
        // Operations 2 and 4 have no other reader: the pictures written are the ones expected.
        {"7 frames with wrap frames, long delta (2)",
         5,
         false,
         {DeltaOp::longDelta},
         true,
         0,
         0,
         "button_after=8",
         {1, 2, 3, 4, 5, 6, 7, 3, 4, 5}},
        {"5 frames, general delta (4) with longs",
         5,
         true,
         {DeltaOp::general, true},
         false,
         0,
         0,
         "button_after=6",
         {1, 2, 3, 4, 5, 3, 4, 5}},
        {"a chunk behind frame 4 ends the pass",
         6,
         true,
         {DeltaOp::byteVertical},
         false,
         4,
         0,
         "button_after=5",
         {1, 2, 3, 4, 3, 4, 3}},
        {"frames behind the ANIM's end are not played",
         6,
         true,
         {DeltaOp::byteVertical},
         false,
         0,
         4,
         "button_after=5",
         {1, 2, 3, 4, 3, 4, 3}},
        {"the button down from the start", 5, true, {DeltaOp::byteVertical}, false, 0, 0, "button=down", {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Picture> pictures;
        for (int k = 1; k <= c.frames; ++k)
            pictures.push_back(c.covering ? coveringFrame(k, 64, 16) : movingSquareFrame(k, 64, 16));
        Bytes file = animFile(pictures, c.delta, c.wrapFrames);
        if (c.chunkAfter) insertChunkAfterFrame(file, c.chunkAfter, "NOTE", {'h', 'i', '!'});
        if (c.endAfter) endAnimAfterFrame(file, c.endAfter, 0);

        // The picture each frame of the file stands for; the wrap frames bring back 1 and 2.
        std::vector<RgbPicture> expected;
        for (int frame : c.shown) {
            int picture = frame > c.frames ? frame - c.frames : frame;
            expected.push_back(toRgb(pictures.at(size_t(picture - 1))));
        }
        expectShown(scratch.write("anim.anim", file), {c.options}, expected);
    }
}

// Animations of each positional delta from our writer, played through the library as ffmpeg
// decodes them: 5 pictures and the two wrap frames, then the loop from the third again.
TEST_F(FlipbookPictures, EveryPositionalDeltaAsFfmpegDecodesIt) {
    const struct {
        const char *what;
        DeltaOp op;
        int width, height;
        bool covering;
    } cases[] = {
        {"short delta (3)", DeltaOp::shortDelta, 64, 16, false},
        {"walls and piles (J)", DeltaOp::wallPile, 48, 20, false},
        {"counted longs (d)", DeltaOp::counted32, 37, 16, true},
        {"counted words (e)", DeltaOp::counted16, 64, 16, false},
        {"word lists (l)", DeltaOp::wordList, 41, 12, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Picture> pictures;
        for (int k = 1; k <= 5; ++k)
            pictures.push_back(c.covering ? coveringFrame(k, c.width, c.height)
                                          : movingSquareFrame(k, c.width, c.height));
        const std::string file = scratch.write("anim.anim", animFile(pictures, {c.op}, true));
        const std::vector<RgbPicture> frames = ffmpegFrames(file, c.width, c.height);
        ASSERT_EQ(frames.size(), 7u);
        std::vector<RgbPicture> expected;
        for (size_t i : {0, 1, 2, 3, 4, 5, 6, 2, 3, 4}) expected.push_back(onTwelveBits(frames[i]));
        expectShown(file, {"button_after=8"}, expected);
    }
}

// color-balls.anim: 14 frames, of which the last two are wrap frames; ffmpeg decodes each once.
TEST_F(FlipbookPictures, ARealAnimAsFfmpegDecodesIt) {
    FIXTURE(file, "color-balls.anim");
    std::vector<RgbPicture> frames = ffmpegFrames(file, 320, 256);
    ASSERT_EQ(frames.size(), 14u);
    std::vector<RgbPicture> expected;
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 2, 3, 4})
        expected.push_back(onTwelveBits(frames[i]));
    expectShown(file, {"button_after=15"}, expected);
}

} // namespace
