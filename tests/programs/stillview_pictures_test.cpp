// What stillview shows, against netpbm and ffmpeg: the captured front screen equals their
// picture of the same file, for pictures written by ppmtoilbm and by our writers (ILBM, HAM8,
// PBM, ACBM) and for files made by other programs.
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

// The file with the colours its screen holds: the CMAP's first 32 entries cut to the registers'
// 12 bits, the others what a new screen's registers hold (host/display/hardware.h: a grey ramp,
// register i = (i mod 16) x 0x111), which the palette load leaves as they are.
Bytes withScreenColours(Bytes file) {
    size_t cmap = chunkInForm(file, 0, fourcc("CMAP"));
    uint32_t length = readU32(file, cmap - 4);
    for (size_t i = 0; i < length; ++i) {
        uint8_t &gun = file[cmap + i];
        gun = i / 3 < 32 ? uint8_t((gun >> 4) * 17) : uint8_t((i / 3 % 16) * 0x11);
    }
    return file;
}

RgbPicture ffmpegPicture(const std::string &file, int width, int height) {
    std::vector<RgbPicture> frames = ffmpegFrames(file, width, height);
    EXPECT_EQ(frames.size(), 1u) << file;
    return frames.empty() ? RgbPicture{} : frames[0];
}

// A HAM8 picture of colours 0-31 and modifies: pixel bits 7-6 the control (00 a colour, 01 blue,
// 10 red, 11 green), bits 5-0 the colour or the gun's new top six bits. Ramps across the row.
// Colour 0 is black: the display starts each line from register 0, ilbmtoppm and ffmpeg from
// black, and most rows here start with a modify.
iffwrite::Picture ham8Picture(int width, int height) {
    iffwrite::Picture picture(width, height, 8);
    picture.palette = exactPalette(32);
    picture.palette[0] = {0, 0, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int control = (x + y) % 5 == 0 ? 0 : 1 + (x + 2 * y) % 3;
            int data = control == 0 ? (x / 5 + y) % 32 : (x * 63 / std::max(1, width - 1) + y * 7) % 64;
            picture.at(x, y) = uint8_t(control << 6 | data);
        }
    return picture;
}

class StillviewPictures : public ::testing::Test {
  protected:
    ScratchDir scratch;

    // Shows the file with stillview: the one picture captured, each gun within `tolerance`.
    void expectShown(const std::string &file, const RgbPicture &expected, int tolerance = 0) {
        HostedRun run = runHosted(scratch, "stillview", {file}, {"break=wait"});
        EXPECT_EQ(run.process.out, "Press Ctrl-C to quit.\n" + errorValueLine(0));
        std::vector<RgbPicture> shown = run.frontPictures();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(samePicture(expected, shown[0], tolerance));
    }

    // ... as ilbmtoppm shows the file with its first 32 colours.
    void expectShownAsNetpbm(const std::string &file) {
        std::string reference = scratch.write("reference.iff", withFirst32Colours(readFile(file)));
        expectShown(file, onTwelveBits(ilbmToPpm(reference)));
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
        expectShownAsNetpbm(scratch.write("picture.iff", ppmToIlbm(ppm, c.flags)));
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

// HAM8 keeps its control in the pixel's top two bits. ilbmtoppm and ffmpeg widen a modified
// gun's low bits each their own way: every gun within 3. The shared picture's colours 32-63
// are shown with the registers' defaults, as its screen holds them.
TEST_F(StillviewPictures, Ham8AsIlbmtoppmAndFfmpegShowIt) {
    struct Case {
        std::string what, file;
        int width, height;
    };
    std::vector<Case> cases;
    if (fixtures::present()) cases.push_back({"sample-ham8.iff", fixtures::path("sample-ham8.iff"), 640, 480});
    for (auto [width, compression] :
         {std::pair{37, iffwrite::Compression::none}, {320, iffwrite::Compression::byteRun1}}) {
        iffwrite::IlbmOptions options;
        options.compression = compression;
        options.camg = 0x0800; // HAM
        Bytes file;
        ASSERT_EQ(iffwrite::writeIlbm(ham8Picture(width, 24), options, file), "");
        std::string name = "ham8-" + std::to_string(width) + ".iff";
        cases.push_back({"our HAM8, " + std::to_string(width) + " wide", scratch.write(name, file), width, 24});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string reference = scratch.write("reference.iff", withScreenColours(readFile(c.file)));
        RgbPicture netpbm = ilbmToPpm(reference), ffmpeg = ffmpegPicture(reference, c.width, c.height);
        expectShown(c.file, netpbm, 3);
        expectShown(c.file, ffmpeg, 3);
    }
    SKIP_WITHOUT_FIXTURES(); // the shared picture's case needs them
}

// Chunky PBM and contiguous ACBM pictures of our writer, one to eight planes, odd widths: as
// ffmpeg shows them, and ilbmtoppm the 8-plane PBMs of even width (it pads no chunky row).
// Colours 0-31 only, those that reach the screen.
TEST_F(StillviewPictures, PbmAndAcbmPicturesAsFfmpegShowsThem) {
    using iffwrite::Compression;
    using iffwrite::PictureForm;
    struct Case {
        const char *what;
        PictureForm form;
        Compression compression;
        int width, height, depth;
    };
    const Case cases[] = {
        {"PBM, 1 plane", PictureForm::pbm, Compression::byteRun1, 37, 9, 1},
        {"PBM, 3 planes, uncompressed", PictureForm::pbm, Compression::none, 38, 10, 3},
        {"PBM, 5 planes", PictureForm::pbm, Compression::byteRun1, 100, 20, 5},
        {"PBM, 8 planes", PictureForm::pbm, Compression::byteRun1, 321, 17, 8},
        {"PBM, 8 planes, uncompressed", PictureForm::pbm, Compression::none, 64, 8, 8},
        {"ACBM, 2 planes", PictureForm::acbm, Compression::none, 37, 9, 2},
        {"ACBM, 5 planes", PictureForm::acbm, Compression::none, 320, 16, 5},
        {"ACBM, 8 planes", PictureForm::acbm, Compression::none, 33, 7, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        iffwrite::Picture picture(c.width, c.height, c.depth);
        picture.palette = exactPalette(1 << c.depth);
        const int colours = std::min(32, 1 << c.depth);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) picture.at(x, y) = uint8_t((x / 3 + y + x * y % 7) % colours);
        iffwrite::IlbmOptions options;
        options.form = c.form;
        options.compression = c.compression;
        Bytes file;
        ASSERT_EQ(iffwrite::writeIlbm(picture, options, file), "");
        std::string path = scratch.write("picture.iff", file);
        expectShown(path, ffmpegPicture(path, c.width, c.height));
        if (c.form == PictureForm::pbm && c.depth == 8 && c.width % 2 == 0) expectShown(path, ilbmToPpm(path));
    }
}

// A PBM made by another program, as ffmpeg shows it with the colours its screen holds.
TEST_F(StillviewPictures, SharedPbmAsFfmpegShowsIt) {
    FIXTURE(file, "sample-pbm.iff");
    std::string reference = scratch.write("reference.iff", withScreenColours(readFile(file)));
    expectShown(file, ffmpegPicture(reference, 380, 133));
}

} // namespace
