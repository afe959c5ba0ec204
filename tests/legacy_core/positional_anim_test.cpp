// ModifyFrame on animations of the positional deltas (operations 2, 3, 4, J, d, e and l) from our
// own writer: every picture as the writer's frames say, and as ffmpeg shows them where ffmpeg
// reads the operation (3, J, d, e, l).
#include <gtest/gtest.h>

#include "harness.h"
#include "tests/tools/anim_frames.h"
#include "tools/iffwrite/anim_writer.h"

#include <string>

namespace {

using iffwrite::DeltaOp;
using testing_tools::Motion;

struct Case {
    const char *name;
    DeltaOp op;
    bool longData, xorMode;
    int width, height, depth;
    Motion motion;
    int frames;
    bool wrap;
};

// Odd widths: 37 and 23 have packed rows shorter than their word-aligned ones; l needs them equal
// (25, 41, 57); 336 is wider than J's 320-pixel screen. Dense frames change every pixel, the
// corner one only, a box moves over a still background.
const Case kCases[] = {
    {"3 box", DeltaOp::shortDelta, false, false, 64, 40, 3, Motion::moving, 6, true},
    {"3 dense, odd width", DeltaOp::shortDelta, false, false, 37, 20, 5, Motion::dense, 4, false},
    {"3 corner", DeltaOp::shortDelta, false, false, 23, 8, 1, Motion::corner, 5, false},
    {"3 8 planes", DeltaOp::shortDelta, false, false, 40, 20, 8, Motion::alternating, 3, false},
    {"J box", DeltaOp::wallPile, false, false, 64, 40, 3, Motion::moving, 6, true},
    {"J dense, odd width", DeltaOp::wallPile, false, false, 37, 20, 5, Motion::dense, 4, false},
    {"J wide", DeltaOp::wallPile, false, false, 336, 30, 2, Motion::moving, 4, false},
    {"J 8 planes, XOR", DeltaOp::wallPile, false, true, 40, 60, 8, Motion::runs, 3, false},
    {"J corner", DeltaOp::wallPile, false, false, 23, 8, 1, Motion::corner, 5, false},
    {"d box", DeltaOp::counted32, false, false, 64, 40, 3, Motion::moving, 6, true},
    {"d dense, odd width", DeltaOp::counted32, false, false, 37, 20, 5, Motion::dense, 4, false},
    {"d 8 planes", DeltaOp::counted32, false, false, 40, 20, 8, Motion::alternating, 3, false},
    {"d corner", DeltaOp::counted32, false, false, 25, 8, 1, Motion::corner, 5, false},
    {"e box", DeltaOp::counted16, false, false, 64, 40, 3, Motion::moving, 6, true},
    {"e dense, odd width", DeltaOp::counted16, false, false, 37, 20, 5, Motion::dense, 4, false},
    {"e runs", DeltaOp::counted16, false, false, 16, 300, 1, Motion::runs, 3, false},
    {"e 8 planes", DeltaOp::counted16, false, false, 40, 20, 8, Motion::alternating, 3, false},
    {"l box", DeltaOp::wordList, false, false, 64, 40, 3, Motion::moving, 6, true},
    {"l dense, odd width", DeltaOp::wordList, false, false, 41, 20, 5, Motion::dense, 4, false},
    {"l 8 planes", DeltaOp::wordList, false, false, 57, 60, 8, Motion::runs, 3, false},
    {"l corner", DeltaOp::wordList, false, false, 25, 8, 1, Motion::corner, 5, false},
    {"2 box", DeltaOp::longDelta, false, false, 64, 40, 3, Motion::moving, 6, true},
    {"2 dense, rows of 4n + 2", DeltaOp::longDelta, false, false, 37, 20, 5, Motion::dense, 4, false},
    {"2 8 planes", DeltaOp::longDelta, false, false, 40, 20, 8, Motion::alternating, 3, false},
    {"4 words box", DeltaOp::general, false, false, 64, 40, 3, Motion::moving, 6, true},
    {"4 words dense, odd width", DeltaOp::general, false, false, 37, 20, 5, Motion::dense, 4, false},
    {"4 longs runs", DeltaOp::general, true, false, 64, 300, 2, Motion::runs, 3, false},
    {"4 longs along rows of 4n + 2", DeltaOp::general, true, false, 48, 20, 4, Motion::moving, 4, false},
    {"4 longs XOR, 8 planes", DeltaOp::general, true, true, 32, 30, 8, Motion::alternating, 3, false},
    {"4 words XOR corner", DeltaOp::general, false, true, 23, 8, 1, Motion::corner, 5, false},
};

// The case's animation of `frames` from our writer, into the file `path`.
bool writeCase(const Case &c, const std::vector<iffwrite::Picture> &frames, const std::string &path) {
    iffwrite::AnimOptions options;
    options.delta = {c.op, c.longData, c.xorMode};
    options.wrapFrames = c.wrap;
    std::vector<uint8_t> file;
    const std::string fault = iffwrite::writeAnim(frames, options, file);
    EXPECT_EQ(fault, "");
    writeFile(path, Bytes(file.begin(), file.end()));
    return fault.empty();
}

bool ffmpegReads(DeltaOp op) { return op != DeltaOp::longDelta && op != DeltaOp::general; }

TEST(PositionalAnimations, PlayAsWrittenAndAsFfmpegShowsThem) {
    ScratchDir dir;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const auto frames = testing_tools::makeFrames(c.motion, c.width, c.height, c.depth, c.frames);
        ASSERT_TRUE(writeCase(c, frames, dir.file("a.anim")));
        OpenedImage image(dir.file("a.anim").c_str());
        ASSERT_TRUE(image);
        const uint32_t w = uint32_t(c.width), h = uint32_t(c.height);
        const Played played = play(image.get(), w, h, uint32_t(c.depth));
        EXPECT_EQ(played.error, 0);
        const auto shown = testing_tools::shownFrames(frames, c.wrap);
        ASSERT_EQ(played.pictures.size(), shown.size());
        for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(played.pictures[k], shown[k].pixels) << "picture " << k;
        if (!ffmpegReads(c.op)) continue;
        std::vector<Colour> palette;
        for (const iffwrite::Rgb &rgb : frames[0].palette) palette.push_back({rgb.r, rgb.g, rgb.b});
        const auto theirs = ffmpegFrames(dir.file("a.anim"), c.width, c.height);
        ASSERT_EQ(theirs.size(), shown.size());
        for (size_t k = 0; k < shown.size(); ++k)
            EXPECT_TRUE(colouredBy(played.pictures[k], w, h, palette) == theirs[k]) << "ffmpeg, picture " << k;
    }
}

// The same animations into bitmaps of other shapes: cut short (fewer rows, part of each row, as
// a screen smaller than the picture) and larger (longer rows, more rows). Each picture is the
// written one, cropped to the bitmap; a store past a plane would fault (each ends at a guard page).
TEST(PositionalAnimations, ClipToTheBitmap) {
    ScratchDir dir;
    for (const Case &c : kCases) {
        const uint32_t w = uint32_t(c.width), h = uint32_t(c.height), rowBytes = rowBytesOf(w);
        const auto frames = testing_tools::makeFrames(c.motion, c.width, c.height, c.depth, c.frames);
        ASSERT_TRUE(writeCase(c, frames, dir.file("a.anim")));
        OpenedImage image(dir.file("a.anim").c_str());
        ASSERT_TRUE(image);
        const auto shown = testing_tools::shownFrames(frames, c.wrap);
        const struct {
            const char *what;
            uint32_t bytesPerRow, rows;
        } shapes[] = {
            {"cut short", rowBytes > 2 ? rowBytes - 2 : 1, h > 3 ? h - 3 : 1},
            {"one byte of 3 rows", 1, 3},
            {"larger", rowBytes + 4, h + 2},
        };
        for (const auto &shape : shapes) {
            SCOPED_TRACE(std::string(c.name) + ", " + shape.what);
            Playback how;
            how.bytesPerRow = shape.bytesPerRow;
            how.rows = shape.rows;
            const Played played = play(image.get(), w, h, uint32_t(c.depth), how);
            EXPECT_EQ(played.error, 0);
            ASSERT_EQ(played.pictures.size(), shown.size());
            const uint32_t shownWidth = std::min(w, shape.bytesPerRow * 8), shownRows = std::min(h, shape.rows);
            for (size_t k = 0; k < shown.size(); ++k) {
                std::vector<uint8_t> expected;
                for (uint32_t y = 0; y < shownRows; ++y)
                    for (uint32_t x = 0; x < shownWidth; ++x) expected.push_back(shown[k].pixels[y * w + x]);
                EXPECT_EQ(played.pictures[k], expected) << "picture " << k;
            }
        }
    }
}

} // namespace
