// Input pictures of the tools: netpbm files written out by hand from the formats, PNG files
// made by netpbm's pnmtopng, and broken files that must be refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/support.h"
#include "tools/common/image_file.h"
#include "tools/common/palette_map.h"

namespace {

using namespace testing_tools;
using tools::RgbaImage;

// Opaque grey pixels as RGBA.
std::vector<uint8_t> grey(std::initializer_list<int> levels) {
    // The braces convert each level through uint8_t, so a level above 255 would wrap silently; 255
    // in fourth place makes the pixel opaque.
    std::vector<uint8_t> rgba;
    for (int v : levels) rgba.insert(rgba.end(), {uint8_t(v), uint8_t(v), uint8_t(v), 255});
    return rgba;
}

// One file that must decode and the raster it must give: `rgba` holds four bytes a pixel, row
// after row. `name` becomes part of the gtest test name, so it has to be unique and made of
// letters, digits and underscores.
struct Good {
    const char *name;
    std::string file;
    int width, height;
    bool hasAlpha;
    std::vector<uint8_t> rgba;
};

// Expected samples are scaled to 0..255 and rounded: with maxval 4 a sample of 2 is 127.5 and
// becomes 128; with maxval 3 a 1 becomes 85; the 16-bit 0x8080 becomes 128. In bitmaps a 1 bit is
// black: the raw row 0x80 0x40 has bits 0 and 9 set, so the first and last of its 10 pixels are 0
// and the six spare bits are ignored. A raster containing a zero byte is built with an explicit
// length or char by char, since a plain literal would end there.
const Good kGood[] = {
    {"pbm_plain", "P1\n# comment\n3 2\n101\n0 1 0\n", 3, 2, false, grey({0, 255, 0, 255, 0, 255})},
    {"pbm_raw", std::string("P4\n10 1\n") + char(0x80) + char(0x40), 10, 1, false,
     grey({0, 255, 255, 255, 255, 255, 255, 255, 255, 0})},
    {"pgm_plain_maxval_4", "P2 2 1 4 0 2\n", 2, 1, false, grey({0, 128})},
    {"pgm_raw", std::string("P5\n2 1\n255\n") + char(7) + char(200), 2, 1, false, {7, 7, 7, 255, 200, 200, 200, 255}},
    {"ppm_plain", "P3\n2 1\n255\n1 2 3  250 251 252\n", 2, 1, false, {1, 2, 3, 255, 250, 251, 252, 255}},
    {"ppm_raw_16bit",
     std::string("P6 1 1 65535\n") + char(0xff) + char(0xff) + char(0x80) + char(0x80) + char(0) + char(0),
     1,
     1,
     false,
     {255, 128, 0, 255}},
    {"pam_rgb_alpha",
     std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
         std::string("\x0a\x14\x1e\x00\x28\x32\x3c\xff", 8),
     2,
     1,
     true,
     {10, 20, 30, 0, 40, 50, 60, 255}},
    {"pam_gray_alpha",
     std::string("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 3\nENDHDR\n") + char(1) + char(3),
     1,
     1,
     true,
     {85, 85, 85, 255}},
};

class ImageFileGood : public ::testing::TestWithParam<Good> {};

// A non-empty fault ends the case at once, because the comparisons after it would then look at an
// image that was not filled.
TEST_P(ImageFileGood, DecodesSamples) {
    const Good &g = GetParam();
    RgbaImage image;
    ASSERT_EQ(tools::decodeNetpbm(bytesOf(g.file), image), "");
    EXPECT_EQ(image.width, g.width);
    EXPECT_EQ(image.height, g.height);
    EXPECT_EQ(image.hasAlpha, g.hasAlpha);
    EXPECT_EQ(image.rgba, g.rgba);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFileGood, ::testing::ValuesIn(kGood),
                         [](const auto &info) { return std::string(info.param.name); });

// Each entry breaks one rule of the formats or one limit of the tools, and the text beside it is
// printed to tell which entry failed.
TEST(ImageFile, RefusesBrokenFiles) {
    const std::pair<const char *, std::string> kBad[] = {
        {"empty", ""},
        {"not netpbm", "GIF89a"},
        {"no size", "P6\n"},
        {"zero width", "P6 0 5 255\n"},
        {"huge", "P6 30000 30000 255\n"},
        {"too wide for a bitmap header", "P5 40000 1 255\n"},
        {"maxval zero", "P5 1 1 0\n\x00"},
        {"maxval too large", "P5 1 1 65536\n\x00\x00"},
        {"truncated raster", "P6 2 2 255\nabcdefghij"},
        {"sample above maxval", std::string("P5 1 1 100\n") + char(101)},
        {"plain sample above maxval", "P2 1 1 3 4\n"},
        {"plain raster short", "P3 2 1 255 1 2 3 4\n"},
        {"plain bitmap digit", "P1 2 1 0 2\n"},
        {"pam without ENDHDR", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\n"},
        {"pam without depth", "P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\nabc"},
        {"pam five samples", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\nabcde"},
        {"pam unknown line", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOUR x\nENDHDR\na"},
        {"pam bad number", "P7\nWIDTH 1x\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\na"},
    };
    for (const auto &[what, file] : kBad) {
        RgbaImage image;
        // A marker value: a refused file must leave the caller's image as it was, so the width
        // still has to be 99 after the fault.
        image.width = 99;
        EXPECT_NE(tools::decodeNetpbm(bytesOf(file), image), "") << what;
        EXPECT_EQ(image.width, 99) << what;
    }
    RgbaImage image;
    EXPECT_NE(tools::decodePng(bytesOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), image), "");
    EXPECT_NE(tools::readImage("/nonexistent/picture.ppm", image), "");
}

// PNG files written by pnmtopng: true colour, palette, 16-bit and with an alpha channel.
TEST(ImageFile, ReadsPngFromPnmtopng) {
    // The input files live in this folder, and pnmtopng opens them by path, so `dir` has to
    // outlive the runs below.
    ScratchDir dir;
    // Six pixels, 3 by 2. The fourth and fifth are both 10,20,30, which leaves five distinct
    // colours.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 10, 20, 30, 200, 100, 50};
    writeFile(dir.file("in.ppm"), ppmBytes(RgbPicture{3, 2, rgb}));
    // The five distinct colours of `rgb`, one pixel each; a colour added to the picture must be
    // added here too.
    const std::vector<uint8_t> colours = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 100, 50};
    writeFile(dir.file("palette.ppm"), ppmBytes(RgbPicture{5, 1, colours}));
    std::string alpha = "P5 3 2 255\n";
    // The explicit length keeps the zero byte in second place, which a plain literal would end at.
    // These six bytes are also the expected alpha values below.
    alpha += std::string("\xff\x00\xff\x10\xf0\x80", 6);
    writeFile(dir.file("alpha.pgm"), bytesOf(alpha));
    // 16-bit samples of k * 257 stand for the 8-bit k exactly.
    std::string wide = "P6 3 2 65535\n";
    // Writing a byte twice gives v * 256 + v = v * 257, so 200 becomes 0xC8C8 = 51400.
    for (uint8_t v : rgb) wide += std::string{char(v), char(v)};
    writeFile(dir.file("wide.ppm"), bytesOf(wide));

    struct Variant {
        const char *name;
        std::vector<std::string> args;
        bool hasAlpha;
    };
    const Variant kVariants[] = {
        {"plain", {"pnmtopng", dir.file("in.ppm")}, false},
        {"palette", {"pnmtopng", "-palette=" + dir.file("palette.ppm"), dir.file("in.ppm")}, false},
        {"16-bit", {"pnmtopng", dir.file("wide.ppm")}, false},
        {"alpha", {"pnmtopng", "-alpha=" + dir.file("alpha.pgm"), dir.file("in.ppm")}, true},
    };
    for (const Variant &v : kVariants) {
        ProcessResult r = runProcess(v.args);
        ASSERT_EQ(r.exitCode, 0) << v.name << ": " << r.err;
        RgbaImage image;
        ASSERT_EQ(tools::decodePng(bytesOf(r.out), image), "") << v.name;
        // The size is asserted, not just expected, because the loop below indexes six pixels of
        // four bytes.
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        EXPECT_EQ(image.hasAlpha, v.hasAlpha) << v.name;
        for (size_t i = 0; i < 6; ++i) {
            // The last six bytes of `alpha` are its raster, so this skips the text header: pixel 0
            // reads 0xff and pixel 1 reads 0, whose colour is then not compared.
            uint8_t a = v.hasAlpha ? uint8_t(alpha[alpha.size() - 6 + i]) : 255;
            EXPECT_EQ(image.rgba[i * 4 + 3], a) << v.name << " pixel " << i;
            if (a == 0) continue; // colour under full transparency is not kept
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(image.rgba[i * 4 + size_t(s)], rgb[i * 3 + size_t(s)]) << v.name << " pixel " << i;
        }
    }
}

// The palette collected from the two small pictures is used again at the end, so the later checks
// depend on its order.
TEST(PaletteMap, FirstAppearanceOrderAndLimits) {
    RgbaImage a, b;
    ASSERT_EQ(tools::decodeNetpbm(bytesOf("P3 3 1 255 9 9 9 1 1 1 9 9 9\n"), a), "");
    ASSERT_EQ(tools::decodeNetpbm(bytesOf("P3 2 1 255 2 2 2 1 1 1\n"), b), "");
    std::vector<RgbaImage> images = {a, b};
    std::vector<iffwrite::Rgb> palette;
    ASSERT_EQ(tools::collectColours(images, false, palette), "");
    // The second 9,9,9 and the 1,1,1 of `b` add nothing, and 2,2,2 comes last although it is the
    // first pixel of `b`.
    EXPECT_EQ(palette, (std::vector<iffwrite::Rgb>{{9, 9, 9}, {1, 1, 1}, {2, 2, 2}}));

    std::string many = "P6 257 1 255\n";
    // Green takes the ninth bit of the counter, so pixel 256 is 0,1,0 and differs from pixel 0,
    // which is 0,0,0. That makes 257 distinct colours, one more than 8-bit pixels can number.
    for (int i = 0; i < 257; ++i) many += std::string{char(i & 255), char(i >> 8), 0};
    RgbaImage big;
    ASSERT_EQ(tools::decodeNetpbm(bytesOf(many), big), "");
    std::vector<iffwrite::Rgb> full;
    EXPECT_NE(tools::collectColours(std::span(&big, 1), false, full), "");

    std::vector<uint8_t> pixels;
    tools::PaletteIndex index(palette);
    // The first pixel of `big` is 0,0,0, which the three-colour palette lacks, so mapping has to
    // fault and not choose a near colour.
    EXPECT_NE(tools::mapPixels(big, index, false, 0, pixels), "");
    ASSERT_EQ(tools::mapPixels(b, index, false, 0, pixels), "");
    // 2,2,2 is entry 2 and 1,1,1 is entry 1.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{2, 1}));
}

} // namespace
