// Independent references for what the 68k library decodes, through the whole path: netpbm's
// ppmtoilbm/ilbmtoppm, the real files in the shared fixtures, and ffmpeg for animations and the
// PBM and ACBM pictures of our writer.
#include "arena_objects.h"
#include "pictures.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "vellum_session.h"

#include <filesystem>
#include <fstream>
#include <string.h>

using namespace emultest;

namespace {

// A picture of a few colours, each gun a multiple of 17 so that 12-bit registers hold it
// exactly: diagonal bands plus a moving block, `frame` shifting both.
RgbPicture testPicture(unsigned width, unsigned height, unsigned colors, unsigned frame = 0) {
    RgbPicture out{int(width), int(height), {}};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            unsigned index = (x / 3 + y / 2 + frame) % colors;
            if (x >= 4 + 3 * frame && x < 20 + 3 * frame && y >= 2 + frame && y < 12 + frame)
                index = (index + 1) % colors;
            unsigned rgb = (index * 0x357 + 0x123) & 0x0FFF;
            out.rgb.push_back(uint8_t((rgb >> 8 & 15) * 17));
            out.rgb.push_back(uint8_t((rgb >> 4 & 15) * 17));
            out.rgb.push_back(uint8_t((rgb & 15) * 17));
        }
    return out;
}

// An ANIM made by tools/animwrite of six pictures, `width` x 30.
struct ToolAnim {
    const char *label;
    std::vector<std::string> options;
    unsigned width;
    bool againstFfmpeg; // false: against the pictures the tool was given
};

class References : public VellumSession {
  protected:
    // A still picture decoded through the library, shown as ilbmtoppm shows it (the library
    // decodes the planes; which registers show them is the display's matter).
    RgbPicture decodeStill(const std::string &path) {
        ArenaString name(path);
        APTR iff = IVellum->VELL_OpenIFF(IVellum, name.c_str(), VELL_MODE_READ);
        EXPECT_NE(iff, nullptr) << path << ": error " << IVellum->VELL_IFFError(IVellum);
        if (!iff) return {};
        struct BitMapHeader *header = IVellum->VELL_GetBMHD(IVellum, iff);
        EXPECT_TRUE(header && header->nPlanes >= 1 && header->nPlanes <= 8) << path;
        if (!header || header->nPlanes < 1 || header->nPlanes > 8) return {};
        ArenaBitMap bitmap(header->w, header->h, header->nPlanes);
        ArenaColorTable colors;
        EXPECT_GT(IVellum->VELL_GetColorTab(IVellum, iff, colors.table()), 0);
        EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, iff, bitmap.record()), 1) << IVellum->VELL_IFFError(IVellum);
        RgbPicture picture = render(bitmap, colors, netpbmDisplayMode(readFile(path), 0, header->nPlanes));
        IVellum->VELL_CloseIFF(IVellum, iff);
        return picture;
    }

    // Every frame of an ANIM as a double-buffered player shows it: the first picture decoded
    // into both bitmaps, then frame k applied to the bitmap that holds frame k - 2.
    std::vector<RgbPicture> playAnim(const std::string &path) {
        std::vector<RgbPicture> frames;
        ArenaString name(path);
        APTR anim = IVellum->VELL_OpenIFF(IVellum, name.c_str(), VELL_MODE_READ);
        EXPECT_NE(anim, nullptr) << path << ": error " << IVellum->VELL_IFFError(IVellum);
        if (!anim) return frames;
        uint8_t *form = static_cast<uint8_t *>(anim) + 12;
        struct BitMapHeader *header = IVellum->VELL_GetBMHD(IVellum, form);
        EXPECT_TRUE(header && header->nPlanes >= 1 && header->nPlanes <= 8) << path;
        if (!header || header->nPlanes < 1 || header->nPlanes > 8) return frames;
        ArenaBitMap first(header->w, header->h, header->nPlanes), second(header->w, header->h, header->nPlanes);
        ArenaBitMap *buffers[2] = {&first, &second};
        ArenaColorTable colors;
        IVellum->VELL_GetColorTab(IVellum, form, colors.table());
        const DisplayMode mode = netpbmDisplayMode(readFile(path), 12, header->nPlanes);
        EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, form, first.record()), 1);
        EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, form, second.record()), 1);
        frames.push_back(render(first, colors, mode));
        const uint8_t *image = static_cast<uint8_t *>(anim);
        const uint8_t *end = image + 8 + be32(image + 4);
        for (unsigned k = 1;; ++k) {
            form = static_cast<uint8_t *>(IVellum->VELL_FindChunk(IVellum, form, 0));
            if (!form || form >= end || memcmp(form, "FORM", 4) != 0) break;
            ArenaBitMap &target = *buffers[k % 2];
            EXPECT_EQ(IVellum->VELL_ModifyFrame(IVellum, form, target.record()), 1)
                << "frame " << k << ": error " << IVellum->VELL_IFFError(IVellum);
            frames.push_back(render(target, colors, mode));
        }
        IVellum->VELL_CloseIFF(IVellum, anim);
        return frames;
    }

    void checkToolAnim(const ToolAnim &c) {
        SCOPED_TRACE(c.label);
        const std::string animwrite = builtProgram("animwrite");
        ASSERT_EQ(access(animwrite.c_str(), X_OK), 0) << "no " << animwrite;
        const unsigned kHeight = 30, kFrames = 6;
        std::vector<RgbPicture> pictures;
        std::vector<std::string> command = {animwrite};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const std::string anim = dir + "/out.anim";
        command.push_back(anim);
        for (unsigned k = 0; k < kFrames; ++k) {
            pictures.push_back(testPicture(c.width, kHeight, 12, k));
            command.push_back(writePpm("frame" + std::to_string(k) + ".ppm", pictures.back()));
        }
        outputOf(command);
        std::vector<RgbPicture> played = playAnim(anim);
        std::vector<RgbPicture> reference = c.againstFfmpeg ? ffmpegFrames(anim, c.width, kHeight) : pictures;
        ASSERT_EQ(played.size(), kFrames);
        ASSERT_EQ(reference.size(), kFrames);
        for (size_t k = 0; k < kFrames; ++k) EXPECT_TRUE(samePicture(reference[k], played[k])) << "frame " << k;
    }

    std::string writePpm(const std::string &file, const RgbPicture &picture) {
        std::string path = dir + "/" + file;
        std::ofstream(path, std::ios::binary) << ppmBytes(picture);
        return path;
    }
};

} // namespace

// ppmtoilbm writes the file, ilbmtoppm says what it shows; the library must decode the same.
TEST_F(References, NetpbmPicturesDecodeAsIlbmtoppmShowsThem) {
    struct Case {
        const char *name;
        unsigned width, height, colors;
        std::vector<std::string> options;
        bool exact; // false: ilbmtoppm widens HAM's 4-bit guns its own way, compare 12 bits
    } cases[] = {
        {"one plane", 100, 3, 2, {}, true},
        {"odd width, packed", 37, 13, 8, {"-compress"}, true},
        {"odd width, plain", 37, 13, 8, {"-nocompress"}, true},
        {"five planes", 320, 256, 32, {}, true},
        {"more planes than colours", 50, 20, 5, {"-fixplanes", "6"}, true},
        {"eight planes", 320, 200, 256, {"-maxplanes", "8"}, true},
        {"HAM6", 48, 16, 40, {"-ham6"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string ppm = writePpm("in.ppm", testPicture(c.width, c.height, c.colors));
        std::string ilbm = dir + "/out.iff";
        writeFile(ilbm, ppmToIlbm(ppm, c.options));
        RgbPicture reference = ilbmToPpm(ilbm), decoded = decodeStill(ilbm);
        if (!c.exact) {
            decoded = onTwelveBits(decoded);
            reference = onTwelveBits(reference);
        }
        EXPECT_TRUE(samePicture(reference, decoded));
    }
}

// Chunky PBM and contiguous ACBM pictures written by tools/ilbmwrite: the 68k library fills
// the planes with the pictures' own indices, shown as ffmpeg decodes the files.
TEST_F(References, PbmAndAcbmPicturesDecodeAsFfmpegShowsThem) {
    const std::string ilbmwrite = builtProgram("ilbmwrite");
    ASSERT_EQ(access(ilbmwrite.c_str(), X_OK), 0) << "no " << ilbmwrite;
    struct Case {
        const char *name;
        unsigned width, height, colors;
        std::vector<std::string> options;
    } cases[] = {
        {"PBM, one plane", 15, 3, 2, {"--form", "pbm"}},
        {"PBM, odd width, uncompressed", 37, 13, 8, {"--form", "pbm", "--compress", "none"}},
        {"PBM, five planes", 100, 7, 32, {"--form", "pbm"}},
        {"PBM, eight planes", 321, 9, 256, {"--form", "pbm"}},
        {"PBM, eight planes for few colours", 64, 5, 5, {"--form", "pbm", "--planes", "8"}},
        {"ACBM, one plane", 13, 4, 2, {"--form", "acbm"}},
        {"ACBM, odd width", 37, 13, 8, {"--form", "acbm"}},
        {"ACBM, eight planes", 320, 9, 256, {"--form", "acbm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RgbPicture picture = testPicture(c.width, c.height, c.colors);
        std::vector<std::string> command = {ilbmwrite};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const std::string file = dir + "/out.iff";
        command.insert(command.end(), {writePpm("in.ppm", picture), file});
        outputOf(command);
        const RgbPicture decoded = decodeStill(file);
        EXPECT_TRUE(samePicture(picture, decoded)) << "against the picture itself";
        const std::vector<RgbPicture> reference = ffmpegFrames(file, c.width, c.height);
        ASSERT_EQ(reference.size(), 1u);
        EXPECT_TRUE(samePicture(reference[0], decoded)) << "against ffmpeg";
    }
}

// Files made by other programs. Their colour maps are 8-bit, registers 12-bit: compared at
// 12 bits. Extra-half-brite and HAM6 shown by the hardware's rules.
TEST_F(References, RealFilesDecodeAsIlbmtoppmShowsThem) {
    for (const char *file : {"raytraced-lores.iff", "raytraced-hires.iff", "flower-garden-overscan.iff",
                             "amiga-ball-masked.iff", "sample-ehb.iff", "sample-ham6-lace.iff", "sample-pbm.iff"}) {
        SCOPED_TRACE(file);
        FIXTURE(path, file);
        EXPECT_TRUE(samePicture(onTwelveBits(ilbmToPpm(path)), onTwelveBits(decodeStill(path))));
    }
}

// A real ANIM of op-5 deltas, frame by frame against ffmpeg's decoding.
TEST_F(References, ColorBallsPlaysAsFfmpegDecodesIt) {
    FIXTURE(path, "color-balls.anim");
    std::vector<RgbPicture> played = playAnim(path);
    std::vector<RgbPicture> reference = ffmpegFrames(path, 320, 256);
    ASSERT_EQ(played.size(), 14u);
    ASSERT_EQ(reference.size(), played.size());
    for (size_t k = 0; k < played.size(); ++k)
        EXPECT_TRUE(samePicture(onTwelveBits(reference[k]), onTwelveBits(played[k]))) << "frame " << k;
}

// ANIMs of every delta kind that the tools write, frame by frame against ffmpeg. ffmpeg applies
// an XOR delta to the frame just before it, not to the one two frames back that a
// double-buffered player holds, so the XOR file is checked against the tool's own pictures.
TEST_F(References, ToolMadeAnimsPlayAsFfmpegDecodesThem) {
    const ToolAnim cases[] = {
        {"op 5", {"--op", "5"}, 80, true},        {"op 5, XOR", {"--op", "5", "--xor"}, 80, false},
        {"op 7, words", {"--op", "7"}, 80, true}, {"op 7, longs", {"--op", "7", "--long"}, 96, true},
        {"op 8, words", {"--op", "8"}, 80, true}, {"op 8, longs", {"--op", "8", "--long"}, 96, true},
    };
    for (const ToolAnim &c : cases) checkToolAnim(c);
}

// Long columns on rows of 4n + 2 bytes (80 pixels): the last column of each row is a 16-bit one
// in a 32-bit slot; the library reads it as ffmpeg does.
TEST_F(References, LongColumnsOnRowsOf4nPlus2Bytes) {
    const ToolAnim cases[] = {
        {"op 7, longs", {"--op", "7", "--long"}, 80, true},
        {"op 8, longs", {"--op", "8", "--long"}, 80, true},
    };
    for (const ToolAnim &c : cases) checkToolAnim(c);
}
