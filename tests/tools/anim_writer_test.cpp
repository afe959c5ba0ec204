// ANIMs from the writer: decoded by ffmpeg, by a small operation-5 reader written from the
// format (for the XOR form, which ffmpeg applies to the previous frame instead of the one two
// back), and walked chunk by chunk.
#include <gtest/gtest.h>

#include "tests/tools/anim_frames.h"
#include "tests/tools/support.h"
#include "tools/iffwrite/anim_writer.h"

namespace {

using namespace testing_tools;
using iffwrite::AnimOptions;
using iffwrite::DeltaOp;
using iffwrite::Picture;

// One row of the ffmpeg table. The name becomes part of the test's name, so it has to be unique
// within the table and made of letters, digits and underscores.
struct AnimCase {
    const char *name;
    DeltaOp op;
    bool longData;
    int width, height, depth;
    Motion motion;
    int frames;
    bool wrap;
};

// Sets only what a row varies; relTime and the first picture's options keep their defaults.
AnimOptions optionsFor(const AnimCase &c) {
    AnimOptions o;
    o.delta.op = c.op;
    o.delta.longData = c.longData;
    o.wrapFrames = c.wrap;
    return o;
}

// A fault is recorded with EXPECT, as ASSERT can't be used in a function that returns a value. The
// caller therefore goes on with whatever is in the file, and its own size or decoding checks have
// to stop it.
std::vector<uint8_t> writeOrFail(const std::vector<Picture> &frames, const AnimOptions &o) {
    std::vector<uint8_t> file;
    std::string fault = iffwrite::writeAnim(frames, o, file);
    EXPECT_EQ(fault, "");
    return file;
}

// Widths of 37 and 48 leave a last long column one word wide; 300 rows of alternating
// changes overflow the 255 ops of a byte-op column; 600-row runs overflow a same-count byte.
const AnimCase kFfmpegCases[] = {
    {"op5_moving_wrap", DeltaOp::byteVertical, false, 64, 40, 3, Motion::moving, 6, true},
    {"op5_alternating", DeltaOp::byteVertical, false, 48, 300, 2, Motion::alternating, 4, false},
    {"op5_runs", DeltaOp::byteVertical, false, 16, 600, 1, Motion::runs, 4, false},
    {"op5_still_wrap", DeltaOp::byteVertical, false, 32, 10, 4, Motion::still, 3, true},
    {"op7_short_dense_wrap", DeltaOp::vertical, false, 80, 50, 4, Motion::dense, 5, true},
    {"op7_short_alternating", DeltaOp::vertical, false, 32, 300, 3, Motion::alternating, 3, false},
    {"op7_short_runs", DeltaOp::vertical, false, 32, 600, 2, Motion::runs, 3, false},
    {"op7_short_8_planes", DeltaOp::vertical, false, 40, 20, 8, Motion::dense, 3, false},
    {"op7_long_moving_wrap", DeltaOp::vertical, true, 320, 40, 5, Motion::moving, 5, true},
    {"op7_long_odd_width", DeltaOp::vertical, true, 48, 30, 3, Motion::dense, 4, false},
    {"op8_short_moving_wrap", DeltaOp::verticalInline, false, 64, 40, 3, Motion::moving, 6, true},
    {"op8_short_runs", DeltaOp::verticalInline, false, 16, 600, 2, Motion::runs, 3, false},
    {"op8_short_still", DeltaOp::verticalInline, false, 16, 5, 1, Motion::still, 3, false},
    {"op8_short_corner", DeltaOp::verticalInline, false, 32, 8, 3, Motion::corner, 5, false},
    {"op8_long_corner", DeltaOp::verticalInline, true, 48, 8, 3, Motion::corner, 5, false},
    {"op7_short_corner", DeltaOp::vertical, false, 32, 8, 3, Motion::corner, 5, false},
    {"op8_long_dense_wrap", DeltaOp::verticalInline, true, 96, 30, 4, Motion::dense, 4, true},
    {"op8_long_odd_width", DeltaOp::verticalInline, true, 37, 20, 4, Motion::moving, 5, false},
    {"op8_long_8_planes", DeltaOp::verticalInline, true, 64, 16, 8, Motion::alternating, 3, false},
    // The deltas that name their places. Odd widths: 37 and 23 have packed rows shorter than
    // their word-aligned ones (37: rows of 6 bytes, 4n + 2 for d's longs); l needs them equal
    // (25, 41, 57); 336 is wider than J's 320-pixel screen.
    {"op3_moving_wrap", DeltaOp::shortDelta, false, 64, 40, 3, Motion::moving, 6, true},
    {"op3_odd_dense", DeltaOp::shortDelta, false, 37, 20, 5, Motion::dense, 4, false},
    {"op3_alternating", DeltaOp::shortDelta, false, 48, 300, 2, Motion::alternating, 3, false},
    {"op3_runs", DeltaOp::shortDelta, false, 16, 600, 1, Motion::runs, 3, false},
    {"op3_8_planes", DeltaOp::shortDelta, false, 40, 20, 8, Motion::dense, 3, false},
    {"op3_corner", DeltaOp::shortDelta, false, 23, 8, 1, Motion::corner, 5, false},
    {"op3_still", DeltaOp::shortDelta, false, 16, 5, 1, Motion::still, 3, false},
    {"J_moving_wrap", DeltaOp::wallPile, false, 64, 40, 3, Motion::moving, 6, true},
    {"J_odd_dense", DeltaOp::wallPile, false, 37, 20, 5, Motion::dense, 4, false},
    {"J_wide_moving", DeltaOp::wallPile, false, 336, 30, 2, Motion::moving, 4, false},
    {"J_8_planes_runs", DeltaOp::wallPile, false, 40, 60, 8, Motion::runs, 3, false},
    {"J_alternating", DeltaOp::wallPile, false, 48, 100, 2, Motion::alternating, 3, false},
    {"J_corner", DeltaOp::wallPile, false, 23, 8, 1, Motion::corner, 5, false},
    {"d_moving_wrap", DeltaOp::counted32, false, 64, 40, 3, Motion::moving, 6, true},
    {"d_odd_dense", DeltaOp::counted32, false, 37, 20, 5, Motion::dense, 4, false},
    {"d_runs", DeltaOp::counted32, false, 48, 600, 2, Motion::runs, 3, false},
    {"d_8_planes", DeltaOp::counted32, false, 40, 20, 8, Motion::alternating, 3, false},
    {"d_corner", DeltaOp::counted32, false, 25, 8, 1, Motion::corner, 5, false},
    {"e_moving_wrap", DeltaOp::counted16, false, 64, 40, 3, Motion::moving, 6, true},
    {"e_odd_dense", DeltaOp::counted16, false, 37, 20, 5, Motion::dense, 4, false},
    {"e_runs", DeltaOp::counted16, false, 16, 600, 1, Motion::runs, 3, false},
    {"e_8_planes", DeltaOp::counted16, false, 40, 20, 8, Motion::alternating, 3, false},
    {"e_corner", DeltaOp::counted16, false, 23, 8, 1, Motion::corner, 5, false},
    {"l_moving_wrap", DeltaOp::wordList, false, 64, 40, 3, Motion::moving, 6, true},
    {"l_odd_dense", DeltaOp::wordList, false, 41, 20, 5, Motion::dense, 4, false},
    {"l_alternating", DeltaOp::wordList, false, 25, 300, 2, Motion::alternating, 3, false},
    {"l_8_planes_runs", DeltaOp::wordList, false, 57, 60, 8, Motion::runs, 3, false},
    {"l_corner", DeltaOp::wordList, false, 25, 8, 1, Motion::corner, 5, false},
    {"l_still", DeltaOp::wordList, false, 16, 5, 1, Motion::still, 3, false},
};

// Holds no state: each row builds its own frames, and its own scratch folder in the test body.
class AnimFfmpegTest : public ::testing::TestWithParam<AnimCase> {};

// Compares colours rather than indices: ffmpeg turns the whole animation into one run of RGB
// bytes, which is cut into frames and held against the source pictures. A delta applied to the
// wrong earlier frame shows up as a mismatch at that frame's number.
TEST_P(AnimFfmpegTest, FfmpegShowsTheFramesInOrder) {
    const AnimCase &c = GetParam();
    std::vector<Picture> frames = makeFrames(c.motion, c.width, c.height, c.depth, c.frames);
    std::vector<uint8_t> file = writeOrFail(frames, optionsFor(c));
    ScratchDir dir;
    writeFile(dir.file("a.anim"), file);
    std::vector<Picture> shown = shownFrames(frames, c.wrap);
    // Three bytes a pixel and no row padding: a 16 by 600 case takes 28800 bytes a frame, so frame
    // 2 starts at byte 57600.
    size_t frameBytes = size_t(c.width) * size_t(c.height) * 3;
    const std::vector<uint8_t> out = ffmpegRgb(dir.file("a.anim"));
    // Has to stop the test on a mismatch, since the loop below forms iterators from the expected
    // sizes and would run past the end of a shorter output.
    ASSERT_EQ(out.size(), frameBytes * shown.size());
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_TRUE(std::equal(out.begin() + long(k * frameBytes), out.begin() + long((k + 1) * frameBytes),
                               rgbOf(shown[k]).begin()))
            << "frame " << k;
}

// Without the name function the cases would be numbered, and a failure would not tell which row it
// came from.
INSTANTIATE_TEST_SUITE_P(Cases, AnimFfmpegTest, ::testing::ValuesIn(kFfmpegCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A row for the operation 5 reader. It has no operation or frame count: the test keeps the default
// operation of AnimOptions, and makes five frames for each row.
struct Op5Case {
    const char *name;
    bool xorMode;
    int width, height, depth;
    Motion motion;
    bool wrap;
};

// Mostly XOR, with two plain rows that put the reader itself to the test on the form ffmpeg also
// decodes. Width 33 needs 5 bytes of pixels a row and 24 needs 3, both odd, so the even row length
// of an ILBM adds a padding byte.
const Op5Case kOp5Cases[] = {
    {"xor_moving_wrap", true, 64, 40, 3, Motion::moving, true},
    {"xor_alternating", true, 48, 300, 2, Motion::alternating, false},
    {"xor_dense_wrap", true, 33, 17, 5, Motion::dense, true},
    {"xor_runs", true, 16, 600, 1, Motion::runs, false},
    {"xor_corner", true, 24, 8, 2, Motion::corner, false},
    {"set_moving_wrap", false, 64, 40, 3, Motion::moving, true},
    {"set_dense", false, 33, 17, 5, Motion::dense, false},
};

class AnimOp5Test : public ::testing::TestWithParam<Op5Case> {};

// Unlike the ffmpeg test this compares colour indices, so two palette entries of the same colour
// can't hide a wrong plane bit.
TEST_P(AnimOp5Test, FormatReaderShowsTheFramesInOrder) {
    const Op5Case &c = GetParam();
    std::vector<Picture> frames = makeFrames(c.motion, c.width, c.height, c.depth, 5);
    AnimOptions o;
    o.delta.xorMode = c.xorMode;
    o.wrapFrames = c.wrap;
    // Tied to the mode so that the table covers both kinds of BODY: the XOR rows start from an
    // uncompressed picture, the plain rows from a ByteRun1 one.
    o.first.compression = c.xorMode ? iffwrite::Compression::none : iffwrite::Compression::byteRun1;
    std::string error;
    auto decoded = decodeOp5Anim(writeOrFail(frames, o), error);
    // The optional is dereferenced from here on, so an undecodable file has to end the test, with
    // the reader's reason.
    ASSERT_TRUE(decoded) << error;
    std::vector<Picture> shown = shownFrames(frames, c.wrap);
    ASSERT_EQ(decoded->size(), shown.size());
    for (size_t k = 0; k < shown.size(); ++k) EXPECT_EQ((*decoded)[k], shown[k].pixels) << "frame " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, AnimOp5Test, ::testing::ValuesIn(kOp5Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The frames' chunks and ANHD fields as the format lays them out.
TEST(AnimLayout, FramesAndAnimHeaders) {
    // The last field is the value expected in the header's bits: 1 for long data, 2 for XOR, 0 for
    // neither.
    struct Variant {
        DeltaOp op;
        bool longData, xorMode;
        uint32_t bits;
    };
    // Leaves out long data with operation 5 and XOR with operations 7 and 8, which the writer must
    // refuse, as RefusesBadInput checks.
    const Variant kVariants[] = {{DeltaOp::byteVertical, false, false, 0},   {DeltaOp::byteVertical, false, true, 2},
                                 {DeltaOp::vertical, false, false, 0},       {DeltaOp::vertical, true, false, 1},
                                 {DeltaOp::verticalInline, false, false, 0}, {DeltaOp::verticalInline, true, false, 1}};
    // Width and height differ, so that swapped header fields would be noticed.
    std::vector<Picture> frames = makeFrames(Motion::moving, 48, 20, 3, 4);
    for (const Variant &v : kVariants) {
        AnimOptions o;
        o.delta = {v.op, v.longData, v.xorMode};
        o.wrapFrames = true;
        o.relTime = 3;
        o.first.camg = 0x00021000;
        std::vector<uint8_t> file = writeOrFail(frames, o);
        std::string type;
        auto forms = formChunks(file, &type);
        ASSERT_TRUE(forms);
        EXPECT_EQ(type, "ANIM");
        // Two wrap frames, because a player keeps two buffers and each must be brought back to its
        // opening picture before the loop restarts.
        ASSERT_EQ(forms->size(), 6u); // four frames and two wrap frames
        for (size_t k = 0; k < forms->size(); ++k) {
            // A view into the file's bytes and not a copy, so the file has to outlive the loop.
            const ChunkView &f = (*forms)[k];
            ASSERT_EQ(f.id, "FORM");
            // The contents begin after the chunk's 4-byte id and 4-byte size, while formChunks
            // wants a whole FORM. Stepping back 8 bytes takes them in again: contents of 100 bytes
            // give a span of 108. This works only because the view lies inside the file's buffer,
            // right behind its header.
            auto chunks = formChunks(std::span<const uint8_t>(f.contents.data() - 8, f.contents.size() + 8), &type);
            ASSERT_TRUE(chunks);
            EXPECT_EQ(type, "ILBM");
            std::vector<std::string> ids;
            for (const ChunkView &ch : *chunks) ids.push_back(ch.id);
            // The first form is a full picture with no ANHD or DLTA, so the header checks below
            // don't apply to it.
            if (k == 0) {
                EXPECT_EQ(ids, (std::vector<std::string>{"BMHD", "CMAP", "CAMG", "BODY"}));
                continue;
            }
            // Order matters as well as presence: the code below takes chunk 0 as the header and
            // chunk 1 as the delta.
            ASSERT_EQ(ids, (std::vector<std::string>{"ANHD", "DLTA"}));
            const std::span<const uint8_t> anhd = (*chunks)[0].contents;
            // Checked before the fields are read, as the last of them reaches up to byte 23.
            ASSERT_EQ(anhd.size(), 40u);
            EXPECT_EQ(anhd[0], uint8_t(v.op));
            // Multi-byte fields are big-endian: a width of 48 is stored as 0x00 0x30. Byte 1, the
            // plane mask, is not checked.
            EXPECT_EQ(be16(&anhd[2]), 48);
            EXPECT_EQ(be16(&anhd[4]), 20);
            EXPECT_EQ(be32(&anhd[14]), 3u); // reltime
            EXPECT_EQ(anhd[18], 0);         // interleave: two frames back
            EXPECT_EQ(be32(&anhd[20]), v.bits);
            // Sixteen offsets of 4 bytes make 64. Only a lower bound is tested, since the length
            // of the data behind them depends on the frames and the operation.
            EXPECT_GE((*chunks)[1].contents.size(), 64u); // the 16 list offsets
        }
    }
}

// Each row spoils one thing in an input that is otherwise the same, so that a refusal can be put
// down to that one change.
TEST(AnimLayout, RefusesBadInput) {
    struct Bad {
        const char *what;
        void (*spoil)(std::vector<Picture> &, AnimOptions &);
    };
    // The rows rely on the base made below: three frames, so that f[2] exists; width 16, against
    // the 17 of the other size; and depth 2, whose highest index is 3, so that a pixel of 200 is
    // out of range. The palette row flips just the lowest bit of one red value, so even the
    // smallest difference has to be caught.
    const Bad kBad[] = {
        {"no frames", [](std::vector<Picture> &f, AnimOptions &) { f.clear(); }},
        {"wrap with one frame", [](std::vector<Picture> &f, AnimOptions &o) { f.resize(1), o.wrapFrames = true; }},
        {"other size", [](std::vector<Picture> &f, AnimOptions &) { f[2] = patternPicture(17, 8, 2, 1); }},
        {"other depth", [](std::vector<Picture> &f, AnimOptions &) { f[1].depth = 3; }},
        {"other palette", [](std::vector<Picture> &f, AnimOptions &) { f[1].palette[0].r ^= 1; }},
        {"bad pixel", [](std::vector<Picture> &f, AnimOptions &) { f[2].pixels[5] = 200; }},
        {"mask plane", [](std::vector<Picture> &, AnimOptions &o) { o.first.masking = iffwrite::Masking::hasMask; }},
        {"PBM first picture",
         [](std::vector<Picture> &, AnimOptions &o) { o.first.form = iffwrite::PictureForm::pbm; }},
        {"long op 5", [](std::vector<Picture> &, AnimOptions &o) { o.delta.longData = true; }},
        {"xor op 7",
         [](std::vector<Picture> &, AnimOptions &o) {
             // The members are in the order operation, long data, XOR: this is short data with
             // XOR.
             o.delta = {DeltaOp::vertical, false, true};
         }},
        {"xor op 8",
         [](std::vector<Picture> &, AnimOptions &o) {
             // Long data is on here, so the refusal of XOR is tried with both data sizes across
             // the two rows.
             o.delta = {DeltaOp::verticalInline, true, true};
         }},
        {"op 6", [](std::vector<Picture> &, AnimOptions &o) { o.delta.op = DeltaOp(6); }},
    };
    for (const Bad &bad : kBad) {
        // Made anew for each row, since spoil changes the frames in place and one row's damage
        // would otherwise carry over to the next.
        std::vector<Picture> frames = makeFrames(Motion::moving, 16, 8, 2, 3);
        AnimOptions o;
        bad.spoil(frames, o);
        // A marker byte: after a refusal it must still be the whole content, which shows that the
        // writer neither cleared the caller's vector nor left part of a file in it.
        std::vector<uint8_t> file = {9};
        // Any non-empty message counts as a refusal; the wording is left free. EXPECT lets the
        // remaining rows run after one fails.
        EXPECT_NE(iffwrite::writeAnim(frames, o, file), "") << bad.what;
        EXPECT_EQ(file, std::vector<uint8_t>{9}) << bad.what;
    }
}

} // namespace
