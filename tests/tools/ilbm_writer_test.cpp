// ILBM, PBM and ACBM pictures from the writer, read back by netpbm's ilbmtoppm and ffmpeg and
// walked chunk by chunk.
#include <gtest/gtest.h>

#include "tests/tools/support.h"
#include "tools/iffwrite/ilbm_writer.h"

namespace {

using namespace testing_tools;
using iffwrite::Compression;
using iffwrite::IlbmOptions;
using iffwrite::Masking;
using iffwrite::Picture;
using iffwrite::PictureForm;

// Writes generated pictures with writeIlbm and checks them in two ways. The parameterised tests
// save the file and let ilbmtoppm or ffmpeg decode it, so an outside reader has to agree on
// colours and mask. The IlbmLayout tests stay in memory: they split the FORM into chunks and
// compare header fields, chunk order and data bytes with values worked out by hand. writeIlbm
// returns an empty string on success and a reason on failure, which is why successes are compared
// with "".
enum class MaskFrom { none, transparentIndex, given };

struct IlbmCase {
    const char *name;
    int width, height, depth;
    Compression compression;
    Masking masking;
    // Where the expected mask comes from: transparentIndex lets the writer derive the plane from
    // the transparent colour, while given supplies one value per pixel in options.mask.
    MaskFrom maskFrom;
    std::optional<uint32_t> camg;
};

// Widths off the 16-pixel grid check the row padding; 2100 pixels of long runs cross the
// 128-byte limits of ByteRun1.
const IlbmCase kCases[] = {
    {"p1_plain", 13, 5, 1, Compression::none, Masking::none, MaskFrom::none, std::nullopt},
    {"p1_wide_runs", 2100, 3, 1, Compression::byteRun1, Masking::none, MaskFrom::none, std::nullopt},
    {"p2_camg", 37, 9, 2, Compression::byteRun1, Masking::none, MaskFrom::none, 0x8004},
    {"p3_mask_plane", 16, 16, 3, Compression::none, Masking::hasMask, MaskFrom::transparentIndex, std::nullopt},
    {"p4_transparent_colour", 320, 20, 4, Compression::byteRun1, Masking::transparentColor, MaskFrom::none,
     std::nullopt},
    {"p5_given_mask", 33, 7, 5, Compression::byteRun1, Masking::hasMask, MaskFrom::given, 0x00021000},
    {"p6_plain_camg", 64, 3, 6, Compression::none, Masking::none, MaskFrom::none, 0x00011000},
    {"p7_packed", 100, 50, 7, Compression::byteRun1, Masking::none, MaskFrom::none, std::nullopt},
    {"p8_mask_plane_packed", 257, 4, 8, Compression::byteRun1, Masking::hasMask, MaskFrom::transparentIndex, 0x8000},
    {"p8_transparent_plain", 31, 6, 8, Compression::none, Masking::transparentColor, MaskFrom::none, std::nullopt},
};

// Holds no state of its own; it exists to attach the table of cases to the test body.
class IlbmWriterTest : public ::testing::TestWithParam<IlbmCase> {};

TEST_P(IlbmWriterTest, IlbmtoppmGivesTheColoursAndTheMask) {
    const IlbmCase &c = GetParam();
    Picture picture = patternPicture(c.width, c.height, c.depth, uint32_t(c.width * 31 + c.depth));
    IlbmOptions options;
    options.compression = c.compression;
    options.masking = c.masking;
    options.camg = c.camg;
    // The highest index the planes can hold: 15 for 4 planes, 255 for 8. It is set for every case,
    // but the expected mask uses it only when masking is on and no mask is given.
    options.transparentColor = uint16_t((1 << c.depth) - 1);
    // Which pixels are transparent, as ilbmtoppm's mask should show them.
    std::vector<uint8_t> transparent(picture.pixels.size(), 0);
    for (size_t i = 0; i < transparent.size(); ++i) {
        if (c.maskFrom == MaskFrom::given) {
            // Pixels 0, 7, 11, 14, 21, 22 and so on, chosen by position and not by index, so a
            // writer that ignored the given mask and used the transparent colour would be caught.
            transparent[i] = (i % 7 == 0 || i % 11 == 0);
        } else if (c.masking != Masking::none) {
            transparent[i] = picture.pixels[i] == options.transparentColor;
        }
    }
    // options.mask has the opposite sense to transparent: 1 is opaque. It stays empty in the other
    // cases, since a mask must match the pixel count when one is needed.
    if (c.maskFrom == MaskFrom::given)
        for (uint8_t t : transparent) options.mask.push_back(!t);

    std::vector<uint8_t> file;
    ASSERT_EQ(iffwrite::writeIlbm(picture, options, file), "");
    ScratchDir dir;
    writeFile(dir.file("p.iff"), file);
    // The mask file is requested for every case but read only for those with masking.
    const RgbPicture ppm = ilbmToPpm(dir.file("p.iff"), {"-maskfile", dir.file("mask.pbm")});
    ASSERT_EQ(ppm.width, c.width);
    ASSERT_EQ(ppm.height, c.height);
    // Transparent pixels are compared too: masking must not alter the colours stored beneath it.
    EXPECT_EQ(ppm.rgb, rgbOf(picture));

    // White (0) in the mask file is transparent, black (1) opaque.
    if (c.masking != Masking::none) {
        std::optional<RgbPicture> mask = parseNetpbm(readFile(dir.file("mask.pbm")));
        ASSERT_TRUE(mask) << "no mask file";
        std::vector<uint8_t> opaque;
        for (uint8_t t : transparent) opaque.push_back(!t);
        EXPECT_EQ(maskBits(*mask), opaque);
    }
}

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores and requires each to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, IlbmWriterTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// There is no masking field because these cases leave masking at its default; PBM and ACBM refuse
// a mask plane.
struct FormCase {
    const char *name;
    PictureForm form;
    int width, height, depth;
    Compression compression;
};

// Odd widths check the row padding (PBM) and the 16-pixel grid; 2101 pixels of long runs
// cross the 128-byte limits of ByteRun1.
const FormCase kFormCases[] = {
    {"pbm_p1_odd", PictureForm::pbm, 13, 5, 1, Compression::byteRun1},
    {"pbm_p3_plain_odd", PictureForm::pbm, 37, 9, 3, Compression::none},
    {"pbm_p5", PictureForm::pbm, 100, 7, 5, Compression::byteRun1},
    {"pbm_p7_wide_runs", PictureForm::pbm, 2101, 3, 7, Compression::byteRun1},
    {"pbm_p8_plain", PictureForm::pbm, 64, 4, 8, Compression::none},
    {"pbm_p8", PictureForm::pbm, 320, 20, 8, Compression::byteRun1},
    {"acbm_p1", PictureForm::acbm, 13, 5, 1, Compression::none},
    {"acbm_p4", PictureForm::acbm, 37, 9, 4, Compression::none},
    {"acbm_p8", PictureForm::acbm, 320, 20, 8, Compression::none},
};

class FormWriterTest : public ::testing::TestWithParam<FormCase> {};

// ffmpeg reads both forms; ilbmtoppm only 8-plane PBMs of even width (it pads no row).
TEST_P(FormWriterTest, FfmpegAndIlbmtoppmGiveTheColours) {
    const FormCase &c = GetParam();
    Picture picture = patternPicture(c.width, c.height, c.depth, uint32_t(c.width * 7 + c.depth));
    IlbmOptions options;
    options.form = c.form;
    options.compression = c.compression;
    std::vector<uint8_t> file;
    ASSERT_EQ(iffwrite::writeIlbm(picture, options, file), "");
    ScratchDir dir;
    writeFile(dir.file("p.iff"), file);
    EXPECT_EQ(ffmpegRgb(dir.file("p.iff")), rgbOf(picture));
    // Of the cases above, pbm_p8_plain (width 64) and pbm_p8 (width 320) get this second reading.
    if (c.form == PictureForm::pbm && c.depth == 8 && c.width % 2 == 0) {
        EXPECT_EQ(ilbmToPpm(dir.file("p.iff")).rgb, rgbOf(picture));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormWriterTest, ::testing::ValuesIn(kFormCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The framing and header fields, read as the format lays them out.
TEST(IlbmLayout, ChunksAndHeaderFields) {
    Picture picture = patternPicture(21, 3, 2, 5);
    // Three entries make 9 bytes.
    picture.palette.erase(picture.palette.begin() + 3, picture.palette.end()); // an odd CMAP length needs its pad byte
    // With entry 3 gone, index 3 would point past the palette, so it is folded to 0. Indices 0 to
    // 2 stay as they are, and 2 remains usable as the transparent colour.
    for (uint8_t &v : picture.pixels) v = uint8_t(v % 3);
    IlbmOptions options;
    options.compression = Compression::none;
    options.masking = Masking::transparentColor;
    options.transparentColor = 2;
    options.camg = 0x12345678;
    options.xAspect = 44;
    options.yAspect = 52;
    // Three bytes, so this chunk needs a pad as well as the CMAP.
    options.extraChunks.push_back({iffwrite::fourcc("ANNO"), {'h', 'i', '!'}});
    std::vector<uint8_t> file;
    ASSERT_EQ(iffwrite::writeIlbm(picture, options, file), "");

    ASSERT_GE(file.size(), 12u);
    // The FORM length leaves out its own 8-byte header but includes the pads of the chunks inside.
    EXPECT_EQ(be32(&file[4]), file.size() - 8);
    std::string type;
    auto chunks = formChunks(file, &type);
    ASSERT_TRUE(chunks);
    EXPECT_EQ(type, "ILBM");
    std::vector<std::string> ids;
    for (const ChunkView &ch : *chunks) ids.push_back(ch.id);
    // Extra chunks belong between CAMG and BODY. The fixed positions used below, 0 to 4, rely on
    // this order.
    EXPECT_EQ(ids, (std::vector<std::string>{"BMHD", "CMAP", "CAMG", "ANNO", "BODY"}));

    const uint8_t *h = (*chunks)[0].contents.data();
    ASSERT_EQ((*chunks)[0].contents.size(), 20u);
    EXPECT_EQ(be16(h + 0), 21); // width
    EXPECT_EQ(be16(h + 2), 3);  // height
    EXPECT_EQ(h[8], 2);         // planes
    EXPECT_EQ(h[9], 2);         // masking
    EXPECT_EQ(h[10], 0);        // compression
    EXPECT_EQ(be16(h + 12), 2); // transparent colour
    EXPECT_EQ(h[14], 44);
    EXPECT_EQ(h[15], 52);
    EXPECT_EQ(be16(h + 16), 21); // page size defaults to the picture's
    EXPECT_EQ(be16(h + 18), 3);

    // Three entries of three bytes; the pad is not part of the chunk's length.
    EXPECT_EQ((*chunks)[1].contents.size(), 9u);
    EXPECT_EQ(be32((*chunks)[2].contents.data()), 0x12345678u);
    EXPECT_EQ((*chunks)[3].contents.size(), 3u);
    // Uncompressed: two rows of 4 bytes (21 pixels padded to 32) a plane, 2 planes, 3 rows.
    EXPECT_EQ((*chunks)[4].contents.size(), 3u * 2 * 4);
}

// PBM: rows of one byte per pixel padded to even with the last pixel; ACBM: an ABIT of whole
// planes, plane 0 first.
TEST(IlbmLayout, ChunkyAndContiguousData) {
    Picture picture = patternPicture(21, 3, 2, 5);
    IlbmOptions options;
    options.compression = Compression::none;
    for (PictureForm form : {PictureForm::pbm, PictureForm::acbm}) {
        options.form = form;
        std::vector<uint8_t> file;
        ASSERT_EQ(iffwrite::writeIlbm(picture, options, file), "");
        std::string type;
        auto chunks = formChunks(file, &type);
        ASSERT_TRUE(chunks);
        std::vector<std::string> ids;
        for (const ChunkView &ch : *chunks) ids.push_back(ch.id);
        // The data chunk comes last in both forms, BODY for PBM and ABIT for ACBM, so back() finds
        // it without knowing its id.
        const std::span<const uint8_t> data = chunks->back().contents;
        EXPECT_EQ((*chunks)[0].contents[8], 2);  // planes
        EXPECT_EQ((*chunks)[0].contents[10], 0); // compression
        if (form == PictureForm::pbm) {
            EXPECT_EQ(type, "PBM ");
            EXPECT_EQ(ids, (std::vector<std::string>{"BMHD", "CMAP", "BODY"}));
            // 21 pixels and one pad byte make rows of 22, so 66 bytes in all.
            ASSERT_EQ(data.size(), 3u * 22);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 21; ++x) EXPECT_EQ(data[size_t(y * 22 + x)], picture.at(x, y)) << x << "," << y;
                EXPECT_EQ(data[size_t(y * 22 + 21)], picture.at(20, y)) << "pad of row " << y;
            }
        } else {
            EXPECT_EQ(type, "ACBM");
            EXPECT_EQ(ids, (std::vector<std::string>{"BMHD", "CMAP", "ABIT"}));
            ASSERT_EQ(data.size(), 2u * 3 * 4); // 2 planes of 3 rows of 4 bytes
            for (int plane = 0; plane < 2; ++plane)
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < 21; ++x) {
                        // Rows of a plane lie together, 4 bytes each, with the leftmost pixel in
                        // the top bit. For plane 1, y = 1, x = 20 the byte is (1 * 3 + 1) * 4 + 2
                        // = 18 and the shift is 7 - 4 = 3.
                        int bit = data[size_t((plane * 3 + y) * 4 + x / 8)] >> (7 - x % 8) & 1;
                        EXPECT_EQ(bit, picture.at(x, y) >> plane & 1) << "plane " << plane << " at " << x << "," << y;
                    }
        }
    }
}

TEST(IlbmLayout, NoCamgUnlessGiven) {
    Picture picture = patternPicture(8, 2, 1, 1);
    std::vector<uint8_t> file;
    // The default options leave camg empty, and the writer must then omit the chunk and not write
    // a zero mode.
    ASSERT_EQ(iffwrite::writeIlbm(picture, {}, file), "");
    auto chunks = formChunks(file, nullptr);
    ASSERT_TRUE(chunks);
    for (const ChunkView &ch : *chunks) EXPECT_NE(ch.id, "CAMG");
}

// Bad pictures and options are refused with a reason, and the output is left alone.
TEST(IlbmLayout, RefusesBadInput) {
    struct Bad {
        const char *what;
        // A plain function pointer, so the lambdas in the table cannot capture; they change only
        // the picture and options passed in.
        void (*spoil)(Picture &, IlbmOptions &);
    };
    // Each entry changes a picture of 10x4 pixels and 2 planes. That gives 40 pixels with indices
    // 0 to 3, so an index of 4 is just out of range and a mask of 5 values is too short.
    const Bad kBad[] = {
        {"no planes", [](Picture &p, IlbmOptions &) { p.depth = 0; }},
        {"nine planes", [](Picture &p, IlbmOptions &) { p.depth = 9; }},
        {"zero width", [](Picture &p, IlbmOptions &) { p.width = 0; }},
        {"too tall", [](Picture &p, IlbmOptions &) { p.height = iffwrite::kMaxSide + 1; }},
        {"index beyond the planes", [](Picture &p, IlbmOptions &) { p.pixels[3] = 4; }},
        {"pixel count", [](Picture &p, IlbmOptions &) { p.pixels.pop_back(); }},
        {"257 colours", [](Picture &p, IlbmOptions &) { p.palette.resize(257); }},
        {"mask size",
         [](Picture &, IlbmOptions &o) {
             // Masking is switched on so that the wrong size is the only fault; a mask without
             // masking is a case of its own.
             o.masking = Masking::hasMask;
             o.mask.assign(5, 1);
         }},
        {"mask without masking", [](Picture &p, IlbmOptions &o) { o.mask.assign(p.pixels.size(), 1); }},
        {"unknown masking", [](Picture &, IlbmOptions &o) { o.masking = Masking(3); }},
        {"unknown compression", [](Picture &, IlbmOptions &o) { o.compression = Compression(2); }},
        {"unknown form", [](Picture &, IlbmOptions &o) { o.form = PictureForm(3); }},
        {"PBM with a mask plane",
         [](Picture &, IlbmOptions &o) {
             o.form = PictureForm::pbm;
             o.masking = Masking::hasMask;
         }},
        {"ACBM with a mask plane",
         [](Picture &, IlbmOptions &o) {
             o.form = PictureForm::acbm;
             // Compression is turned off because a packed ACBM is refused anyway, as the last case
             // shows with the default compression; the mask plane is then the one reason left.
             o.compression = Compression::none;
             o.masking = Masking::hasMask;
         }},
        {"packed ACBM", [](Picture &, IlbmOptions &o) { o.form = PictureForm::acbm; }},
    };
    for (const Bad &bad : kBad) {
        Picture picture = patternPicture(10, 4, 2, 9);
        IlbmOptions options;
        bad.spoil(picture, options);
        // Starts with contents of its own, so that clearing the vector or appending to it before a
        // refusal would show.
        std::vector<uint8_t> file = {1, 2, 3};
        EXPECT_NE(iffwrite::writeIlbm(picture, options, file), "") << bad.what;
        EXPECT_EQ(file, (std::vector<uint8_t>{1, 2, 3})) << bad.what;
    }
}

} // namespace
