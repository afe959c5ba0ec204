// What stillview shows, against netpbm: the captured front screen equals ilbmtoppm's picture
// of the same file, for pictures written by ppmtoilbm and for files made by other programs.
#include "programs/hosted_run.h"
#include "programs/iff_fixtures.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

namespace {

using iffwrite::fourcc;

// A picture of `colours` colours that 12-bit registers hold exactly, in bands and checks so
// that every colour and the row ends show.
RgbPicture bandedPicture(int width, int height, int colours) {
    std::vector<iffwrite::Rgb> palette = exactPalette(16);
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int index = (x / 3 + y / 2 + (x * y) % 5) % colours;
            // Beyond sixteen, the second sixteen are the first with red and blue exchanged.
            iffwrite::Rgb c = palette[size_t(index % 16)];
            if (index >= 16) std::swap(c.r, c.b);
            picture.rgb.insert(picture.rgb.end(), {c.r, c.g, c.b});
        }
    return picture;
}

// Smooth colour ramps, many more colours than registers: for HAM.
RgbPicture rampPicture(int width, int height) {
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.rgb.insert(picture.rgb.end(),
                               {uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)), uint8_t((x + y) * 2)});
    return picture;
}

// Only the first 32 colours of a colour map reach a screen: the file ilbmtoppm is shown is
// the same picture with its colour map cut to those.
Bytes withFirst32Colours(Bytes file) {
    size_t cmap = chunkInForm(file, 0, fourcc("CMAP"));
    if (cmap == 0) return file; // none: chunkInForm has failed the test
    uint32_t length = readU32(file, cmap - 4);
    if (length <= 96) return file;
    size_t end = cmap + length + (length & 1);
    file.erase(file.begin() + long(cmap + 96), file.begin() + long(end));
    writeU32(file, cmap - 4, 96);
    writeU32(file, 4, uint32_t(file.size() - 8));
    return file;
}

class StillviewPictures : public ::testing::Test {
  protected:
    ScratchDir scratch;

    // Shows the file with stillview and compares the one picture captured with ilbmtoppm's.
    void expectShownAsNetpbm(const std::string &file) {
        std::string reference = scratch.write("reference.iff", withFirst32Colours(readBytes(file)));
        RgbPicture expected = onTwelveBits(ilbmToPpm(reference));
        HostedRun run = runHosted(scratch, "stillview", {file}, {"break=wait"});
        EXPECT_EQ(run.process.out, "Press Ctrl-C to quit.\n" + errorValueLine(0));
        std::vector<RgbPicture> shown = run.frontPictures();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(samePicture(expected, shown[0]));
    }
};

TEST_F(StillviewPictures, PicturesWrittenByPpmtoilbm) {
    struct Case {
        const char *what;
        RgbPicture picture;
        std::vector<std::string> flags;
    };
    const Case cases[] = {
        {"1 plane, odd size", bandedPicture(37, 23, 2), {}},
        {"3 planes, uncompressed", bandedPicture(100, 60, 8), {"-nocompress"}},
        {"5 planes, 32 colours", bandedPicture(320, 256, 32), {}},
        {"4 planes, larger than the display", bandedPicture(400, 300, 16), {}},
        {"5 planes for 3 colours", bandedPicture(48, 20, 3), {"-fixplanes", "5"}},
        {"2 planes, 640 wide", bandedPicture(640, 200, 4), {}},
        {"HAM6", rampPicture(96, 40), {"-hamforce", "-hamplanes", "6"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string ppm = scratch.file("input.ppm");
        std::string bytes = ppmBytes(c.picture);
        scratch.write("input.ppm", Bytes(bytes.begin(), bytes.end()));
        std::vector<std::string> argv = {toolPath("ppmtoilbm")};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        argv.push_back(ppm);
        ProcessResult made = runProcess(argv);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        expectShownAsNetpbm(scratch.write("picture.iff", Bytes(made.out.begin(), made.out.end())));
    }
}

TEST_F(StillviewPictures, FilesMadeByOtherPrograms) {
    for (const char *name : {"raytraced-lores.iff", "raytraced-hires.iff", "flower-garden-overscan.iff",
                             "amiga-ball-masked.iff", "sample-ehb.iff", "sample-ham6-lace.iff"}) {
        SCOPED_TRACE(name);
        FIXTURE(path, name);
        expectShownAsNetpbm(path);
    }
}

} // namespace
