// DecodePic on the other picture forms: chunky PBM and contiguous ACBM pictures decoded bit for
// bit into the planes and coloured as ffmpeg and ilbmtoppm show them; every other FORM refused.
#include <gtest/gtest.h>

#include <fstream>

#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "hosted_sys.h"
#include "support/iff_read.h"
#include "vellum_core.h"

namespace {

struct FormCase {
    const char *name;
    Bytes (*write)(const Indexed &);
    // ffmpeg unpacks only `width` bytes of a packed PBM row, not the pad byte of an odd width.
    bool ffmpegReadsOddWidths;
    bool ilbmtoppmReads; // PBM only, and only 8 planes of even width (it pads no row)
};

const FormCase kForms[] = {
    {"PBM, ByteRun1", [](const Indexed &p) { return pbm(p, true); }, false, true},
    {"PBM, uncompressed", [](const Indexed &p) { return pbm(p, false); }, true, true},
    {"ACBM", [](const Indexed &p) { return acbm(p); }, true, false},
};

// Widths off the 8-, 16- and 32-pixel grids, one to eight planes.
const struct {
    uint32_t width, height, depth;
} kSizes[] = {{1, 1, 1},  {15, 3, 2}, {38, 5, 3},  {37, 4, 4}, {100, 7, 5},
              {33, 6, 6}, {64, 3, 7}, {321, 5, 8}, {38, 4, 8}};

TEST(DecodePic, PbmAndAcbmPicturesFillThePlanesBitForBit) {
    ScratchDir dir;
    for (const FormCase &form : kForms) {
        for (const auto &s : kSizes) {
            SCOPED_TRACE(std::string(form.name) + " " + std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                         std::to_string(s.depth));
            const Indexed picture = randomPicture(s.width, s.height, s.depth, s.width * 7 + s.depth);
            const Bytes file = form.write(picture);
            ServedFile f("p.iff", file);
            OpenedImage image(f.name());
            ASSERT_TRUE(image) << vellum::IFFError();

            const uint8_t *header = static_cast<const uint8_t *>(vellum::GetBMHD(image.get()));
            ASSERT_NE(header, nullptr);
            EXPECT_EQ(be16(header), s.width);
            EXPECT_EQ(be16(header + 2), s.height);
            EXPECT_EQ(header[8], s.depth);
            uint16_t colours[256];
            ASSERT_EQ(vellum::GetColorTab(image.get(), colours), int32_t(1u << s.depth));
            const uint8_t *table = reinterpret_cast<const uint8_t *>(colours);
            for (uint32_t i = 0; i < (1u << s.depth); ++i) {
                const Colour &c = picture.palette[i];
                EXPECT_EQ(be16(table + 2 * i), (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4) << "colour " << i;
            }

            // Eight planes, whatever the picture's depth: those it lacks must be cleared.
            const uint32_t rowBytes = rowBytesOf(s.width);
            GuardedBitMap bitmap(rowBytes, s.height, 8);
            bitmap.fillPlanes(0xA5);
            ASSERT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 1) << vellum::IFFError();
            const std::vector<Bytes> planes = toPlanes(picture);
            for (uint32_t p = 0; p < 8; ++p) {
                const Bytes expected = p < s.depth ? planes[p] : Bytes(size_t(rowBytes) * s.height, 0);
                EXPECT_EQ(Bytes(bitmap.plane(p), bitmap.plane(p) + expected.size()), expected) << "plane " << p;
            }

            const RgbPicture ours = colouredBy(bitmap.indices(s.width, s.height), s.width, s.height, picture.palette);
            const std::string path = dir.file("p.iff");
            writeFile(path, file);
            if (s.width % 2 == 0 || form.ffmpegReadsOddWidths) {
                const std::vector<RgbPicture> frames = ffmpegFrames(path, s.width, s.height);
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(ours, frames[0]) << "against ffmpeg";
            }
            if (form.ilbmtoppmReads && s.depth == 8 && s.width % 2 == 0) {
                EXPECT_EQ(ours, ilbmToPpm(path)) << "against ilbmtoppm";
            }
        }
    }
}

// Chunky pixels go to the planes as they stand: bit k of the byte into plane k, for every
// plane the bitmap has, even bits above the picture's depth.
TEST(DecodePic, PbmBytesReachEveryPlaneTheBitmapHas) {
    Indexed picture = randomPicture(24, 2, 8, 3);
    picture.depth = 4; // the header says 4 planes; the bytes hold 8 bits
    ServedFile f("p.iff", pbm(picture, true));
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    GuardedBitMap bitmap(4, 2, 8);
    ASSERT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 1);
    EXPECT_EQ(bitmap.indices(24, 2), picture.pixels);
}

// A packed PBM is unpacked a row at a time into memory of its own: without that memory it
// fails with 6, leaving nothing behind; with it, nothing stays allocated.
TEST(DecodePic, PackedPbmWithoutMemoryFailsCleanly) {
    ServedFile f("p.iff", pbm(randomPicture(40, 3, 8, 2), true));
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    GuardedBitMap bitmap(6, 3, 8);
    const size_t blocks = vellum::hosted::liveBlocks();
    vellum::hosted::failAllocationsAfter(0);
    EXPECT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 0);
    vellum::hosted::failAllocationsAfter(-1);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoMemory);
    EXPECT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 1);
    EXPECT_EQ(vellum::hosted::liveBlocks(), blocks);
}

// The form types of pictures and data the library does not decode, with a BMHD and a BODY that
// an ILBM reader would take: refused by their type alone, the bitmap untouched.
TEST(DecodePic, RefusesFormsItDoesNotDecode) {
    const Indexed picture = randomPicture(16, 4, 2, 5);
    const Bytes chunks = ilbmChunks(picture, IlbmOptions{});
    std::vector<std::pair<std::string, Bytes>> files;
    for (const char *type : {"RGBN", "RGB8", "DEEP", "YUVN", "ANIM", "8SVX", "ilbm", "PBM2"})
        files.emplace_back(type, form(type, {chunks}));
    files.emplace_back("a whole ANIM", anim({picture, changedPicture(picture, 1)}, DeltaKind::byteVertical));
    for (const auto &[what, file] : files) {
        ServedFile f("p.iff", file);
        OpenedImage image(f.name());
        ASSERT_TRUE(image) << what;
        GuardedBitMap bitmap(2, 4, 2);
        bitmap.fillPlanes(0xA5);
        EXPECT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 0) << what;
        EXPECT_EQ(vellum::IFFError(), vellum::kIffNotPicture) << what;
        EXPECT_EQ(bitmap.plane(0)[0], 0xA5) << what;
    }
}

} // namespace
