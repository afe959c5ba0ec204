// GetBMHD, GetViewModes, GetColorTab and DecodePic, checked against netpbm's ppmtoilbm and
// ilbmtoppm and against the real-world pictures in the shared fixtures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "support/fixtures.h"
#include "support/iff_read.h"
#include "vellum_core.h"

namespace {

// The three BMHD fields the tests need to size a bitmap and colour its indices.
struct Header {
    uint32_t width, height, planes;
};

// Reads the raw big-endian bytes, width at 0, height at 2 and planes at 8, so it works on a host
// of either byte order. Without a BMHD all three are zero.
Header headerOf(void *position) {
    const uint8_t *b = static_cast<const uint8_t *>(vellum::GetBMHD(position));
    if (!b) return {0, 0, 0};
    return {be16(b), be16(b + 2), b[8]};
}

// Decodes the picture at `path` into a bitmap of its own size; the indices, row by row.
std::vector<uint8_t> decodeFile(const std::string &path, Header &header) {
    OpenedImage image(path.c_str());
    // Throws because the function returns a value and so can't use ASSERT; gtest reports the
    // exception as a failure of the calling test, with the error value in its text.
    if (!image) throw std::runtime_error("OpenIFF failed: " + std::to_string(vellum::IFFError()));
    header = headerOf(image.get());
    // The bitmap is made from the header just read, so nothing is clipped and every plane has a
    // place to go.
    GuardedBitMap bitmap(rowBytesOf(header.width), header.height, header.planes);
    if (!vellum::DecodePic(image.get(), bitmap.record()))
        throw std::runtime_error("DecodePic failed: " + std::to_string(vellum::IFFError()));
    return bitmap.indices(header.width, header.height);
}

TEST(GetBMHD, GivesTheHeaderInsideTheImage) {
    const Indexed picture = randomPicture(50, 7, 3, 11);
    ServedFile f("p.iff", ilbm(picture));
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    const uint8_t *b = static_cast<const uint8_t *>(vellum::GetBMHD(image.get()));
    // 12 bytes for the form's id, length and type, then 8 for the chunk's id and length. The
    // pointer leads into the loaded image and is no copy.
    EXPECT_EQ(b, image.get() + 12 + 8) << "the data of the first chunk";
    const Header h = headerOf(image.get());
    EXPECT_EQ(h.width, 50u);
    EXPECT_EQ(h.height, 7u);
    EXPECT_EQ(h.planes, 3u);

    // In an animation the BMHD is inside the frames. The search stays at the level of the form it
    // is given, so the caller has to step 12 bytes in to reach the first frame.
    ServedFile a("a.anim", anim({picture, changedPicture(picture, 1)}, DeltaKind::byteVertical));
    OpenedImage animation(a.name());
    EXPECT_EQ(vellum::GetBMHD(animation.get()), nullptr) << "the ANIM form has none";
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoBmhd);
    EXPECT_NE(vellum::GetBMHD(animation.get() + 12), nullptr) << "its first frame has";
}

// The last case gives the mask itself: 0x8000, 0x0800, 0x0400, 0x0080, 0x0040, 0x0020 and 0x0004
// add up to 0x8CE4. Any other bit is dropped, even when the kept ones are set beside it.
TEST(GetViewModes, KeepsTheDisplayBitsOfCamg) {
    const struct {
        uint32_t camg, expected;
    } cases[] = {
        {0x00011000, 0},      // a monitor identifier and EXTENDED_MODE: nothing a screen uses
        {0x00019000, 0x8000}, // ... with HIRES
        {0x00000804, 0x0804}, // HAM, LACE
        {0x00021080, 0x0080}, // EXTRA_HALFBRITE
        {0x00000460, 0x0460}, // DUALPF, PFBA, SUPERHIRES
        {0x00006102, 0},      // SPRITES, VP_HIDE, GENLOCK_AUDIO, GENLOCK_VIDEO
        {0xFFFFFFFF, 0x8CE4},
    };
    const Indexed picture = randomPicture(16, 2, 2, 5);
    for (const auto &c : cases) {
        IlbmOptions options;
        options.camg = c.camg;
        ServedFile f("p.iff", ilbm(picture, options));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        EXPECT_EQ(vellum::GetViewModes(image.get()), c.expected) << std::hex << c.camg;
        // A result of 0 is a valid mode, so the error value is checked to show that the call
        // itself succeeded.
        EXPECT_EQ(vellum::IFFError(), 0);
    }
}

// The sizes sit on both sides of the limits: 639 x 399 gives no mode bits, a width of 640 gives
// 0x8000 and a height of 400 gives 0x0004. The six-plane cases then show that the number of
// colours decides between 0x0800 and 0x0080, and only at low resolution.
TEST(GetViewModes, DerivesModesFromTheHeaderWithoutCamg) {
    const struct {
        const char *type;
        uint32_t width, height, planes, colours, expected;
    } cases[] = {
        {"ILBM", 320, 200, 5, 32, 0},
        {"ILBM", 639, 399, 4, 16, 0},
        {"ILBM", 640, 200, 4, 16, 0x8000},
        {"ILBM", 320, 400, 5, 32, 0x0004},
        {"ILBM", 704, 566, 4, 16, 0x8004},
        {"ILBM", 320, 256, 6, 16, 0x0800}, // six low-resolution planes, 16 colours: HAM
        {"ILBM", 320, 256, 6, 32, 0x0080}, // ... more colours: extra-half-brite
        {"ILBM", 640, 256, 6, 64, 0x8000},
        {"ACBM", 320, 256, 6, 16, 0x0800}, // contiguous planes of the same machine
        {"ACBM", 640, 480, 4, 16, 0x8004},
        {"PBM ", 640, 480, 8, 256, 0x8004},
        {"PBM ", 320, 256, 6, 16, 0}, // chunky pixels are colour indices, never HAM
        {"PBM ", 320, 256, 6, 64, 0},
    };
    for (const auto &c : cases) {
        // Made for its palette only, hence one row and one plane; the size under test goes into
        // the BMHD below.
        Indexed picture = randomPicture(c.width, 1, 1, 2);
        // Only the number of colours matters here, so the entries added by the resize can have any
        // value.
        picture.palette.resize(c.colours);
        // No CAMG, which would be used instead of the derived modes, and no body, which the modes
        // don't depend on.
        const Bytes file = form(
            c.type, {chunk("BMHD", bmhd(c.width, c.height, c.planes)), chunk("CMAP", cmap(picture.palette))});
        ServedFile f("p.iff", file);
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        EXPECT_EQ(vellum::GetViewModes(image.get()), c.expected)
            << c.type << " " << c.width << "x" << c.height << "x" << c.planes << " with " << c.colours << " colours";
    }
}

// Each gun keeps its high nibble and is cut, not rounded: 0x12, 0x34, 0x56 becomes 0x0135, and
// 0x7F gives 7 although it is nearly 8.
TEST(GetColorTab, TakesTheTopFourBitsOfEachGunBigEndian) {
    std::vector<Colour> palette{{0x12, 0x34, 0x56}, {0xFF, 0x0F, 0xF0}, {0x80, 0x7F, 0x00}};
    const Bytes file = form("ILBM", {chunk("CMAP", cmap(palette))});
    ServedFile f("p.iff", file);
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    uint16_t table[256];
    // Both bytes of the filler are the same, so it reads alike in either byte order.
    std::fill(std::begin(table), std::end(table), 0xEEEE);
    ASSERT_EQ(vellum::GetColorTab(image.get(), table), 3);
    // Looks at the table as bytes, because its entries are big-endian in memory whatever the host
    // is; comparing them as uint16_t would fail on a little-endian one.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(table);
    EXPECT_EQ(be16(bytes), 0x0135);
    EXPECT_EQ(be16(bytes + 2), 0x0F0F);
    EXPECT_EQ(be16(bytes + 4), 0x0870);
    EXPECT_EQ(table[3], 0xEEEE) << "nothing past the count";
}

// Three bytes make a colour and a rest is ignored: 7 bytes give 2 colours. 900 bytes hold 300, of
// which 256 are taken, so a table of 256 entries is large enough for any CMAP.
TEST(GetColorTab, CountsWholeColoursUpTo256) {
    const struct {
        const char *what;
        size_t cmapBytes;
        int32_t expected;
    } cases[] = {
        {"seven bytes", 7, 2},
        {"300 colours", 900, 256},
        {"256 colours", 768, 256},
        {"an empty CMAP", 0, 0},
    };
    for (const auto &c : cases) {
        ServedFile f("p.iff", form("ILBM", {chunk("CMAP", Bytes(c.cmapBytes, 0x55))}));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        // Four entries more than the most that may be written, so the entry after the count exists
        // even when 256 are given.
        std::vector<uint16_t> table(260, 0xEEEE);
        EXPECT_EQ(vellum::GetColorTab(image.get(), table.data()), c.expected) << c.what;
        EXPECT_EQ(table[size_t(c.expected)], 0xEEEE) << c.what;
    }
    ServedFile none("p.iff", form("ILBM", {chunk("BMHD", bmhd(8, 8, 1))}));
    OpenedImage image(none.name());
    uint16_t table[4];
    EXPECT_EQ(vellum::GetColorTab(image.get(), table), 0) << "no CMAP";
    // A missing CMAP and a null table both return 0; the null table is recognised by its error
    // value.
    EXPECT_EQ(vellum::GetColorTab(image.get(), nullptr), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadArgument);
}

// A picture of exactly 2^depth distinct colours, so that ppmtoilbm needs `depth` planes.
Indexed netpbmPicture(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed) {
    Indexed p = randomPicture(width, height, depth, seed);
    // The red gun is the index itself, so no two of up to 256 entries are equal and none can be
    // merged.
    for (uint32_t i = 0; i < p.palette.size(); ++i)
        p.palette[i] = Colour{uint8_t(i), uint8_t(255 - i), uint8_t(i * 37)};
    // Puts each index into the first pixels once, so every colour is really used as long as there
    // are enough pixels: 64 x 16 gives 1024 for 256 colours. At 1 x 1 there is room for one index
    // only.
    for (uint32_t i = 0; i < p.palette.size() && i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i);
    return p;
}

TEST(DecodePic, MatchesNetpbmOnPicturesItWrote) {
    // Most widths are not multiples of 16, so the rows end in padding bits; 64 x 16 is the one
    // without any, and it has the full 8 planes.
    const struct {
        uint32_t width, height, depth;
    } sizes[] = {{1, 1, 1}, {15, 3, 2}, {17, 5, 3}, {33, 7, 4}, {100, 20, 5}, {64, 16, 8}, {250, 9, 6}};
    ScratchDir dir;
    for (const auto &s : sizes) {
        for (const char *compression : {"-compress", "-nocompress"}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + "x" + std::to_string(s.depth) +
                         " " + compression);
            const Indexed picture = netpbmPicture(s.width, s.height, s.depth, s.width + s.depth);
            const std::string ppm = dir.file("in.ppm"), iff = dir.file("out.iff");
            // The stream is a temporary, closed at the end of this statement. The data is
            // therefore on disk before ppmtoilbm opens the file.
            std::ofstream(ppm, std::ios::binary) << ppmOf(picture);
            const Bytes file = ppmToIlbm(ppm, {"-maxplanes", "8", compression});
            writeFile(iff, file);
            Header header;
            const std::vector<uint8_t> indices = decodeFile(iff, header);
            ASSERT_EQ(header.planes, s.depth);
            // Coloured with the CMAP that ppmtoilbm wrote, since it may number the colours in
            // another order than the picture did. For the same reason colours are compared here
            // and not indices.
            const RgbPicture ours = colouredBy(indices, s.width, s.height, paletteOfFile(file));
            EXPECT_EQ(ours, ilbmToPpm(iff)) << "against ilbmtoppm";
            EXPECT_EQ(ours, parseNetpbm(ppmOf(picture))) << "against the picture itself";
        }
    }
}

// The mask plane follows the three colour planes in every row and isn't counted in the header's
// planes. A decoder that didn't pass over it would take it for the next row's first plane, and
// every row after the first would be wrong.
TEST(DecodePic, SkipsTheMaskPlaneAsNetpbmReadsIt) {
    ScratchDir dir;
    for (bool packed : {true, false}) {
        const Indexed picture = randomPicture(37, 6, 3, packed ? 1 : 2);
        IlbmOptions options;
        options.byteRun1 = packed;
        options.maskPlane = true;
        const Bytes file = ilbm(picture, options);
        writeFile(dir.file("masked.iff"), file);
        Header header;
        const std::vector<uint8_t> indices = decodeFile(dir.file("masked.iff"), header);
        EXPECT_EQ(indices, picture.pixels);
        EXPECT_EQ(colouredBy(indices, 37, 6, picture.palette), ilbmToPpm(dir.file("masked.iff")));
    }
}

// HAM: every row starts from colour 0; the top two bits of an index choose between a palette
// colour (00) and modifying blue (01), red (10) or green (11) with the low bits. ilbmtoppm works
// on the CMAP's 8-bit guns: a modify replaces the gun's top bits and keeps its low ones.
RgbPicture hamColours(const std::vector<uint8_t> &indices, const Header &h, const std::vector<Colour> &palette) {
    RgbPicture image;
    image.width = h.width;
    image.height = h.height;
    // Six planes leave 4 value bits, so `mask` is 15; eight planes leave 6, so it is 63.
    const uint32_t valueBits = h.planes - 2, mask = (1u << valueBits) - 1;
    // The low bits a modify leaves alone: 15 for six planes, 3 for eight.
    const uint32_t keep = (1u << (8 - valueBits)) - 1;
    for (uint32_t y = 0; y < h.height; ++y) {
        // Declared inside the row loop, so no colour carries over from the end of the row above.
        Colour c = palette.at(0);
        for (uint32_t x = 0; x < h.width; ++x) {
            const uint32_t index = indices[size_t(y) * h.width + x];
            const uint32_t value = index & mask;
            // With 4 value bits, value 0xA turns a gun of 0x37 into 0xA7. The other two guns stay
            // as the pixel to the left had them.
            auto modify = [&](uint8_t &gun) { gun = uint8_t(value << (8 - valueBits) | (gun & keep)); };
            switch (index >> valueBits) {
            // at() throws when the CMAP is too short for the index, so such a picture fails the
            // test instead of reading past the palette.
            case 0: c = palette.at(value); break;
            case 1: modify(c.b); break;
            case 2: modify(c.r); break;
            default: modify(c.g); break;
            }
            image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
        }
    }
    return image;
}

// Extra-half-brite: indices 32 to 63 are colours 0 to 31 at half brightness, unless the CMAP
// gives all 64 (ilbmtoppm then shows those).
std::vector<Colour> halfBritePalette(std::vector<Colour> palette) {
    if (palette.size() >= 64) return palette;
    // Exactly 32 first, whether the CMAP has fewer or more, so that the entries added below start
    // at index 32 and colour i has its half at 32 + i.
    palette.resize(32);
    // Each gun is shifted down on its own: 0xFF becomes 0x7F.
    for (uint32_t i = 0; i < 32; ++i)
        palette.push_back(Colour{uint8_t(palette[i].r >> 1), uint8_t(palette[i].g >> 1), uint8_t(palette[i].b >> 1)});
    return palette;
}

// Chooses how to colour the indices from GetViewModes, so a wrong mode shows up as wrong pixels
// here even if the planes were decoded properly.
TEST(DecodePic, MatchesNetpbmOnTheSharedPictures) {
    SKIP_WITHOUT_FIXTURES();
    // Counted so that a folder without pictures fails at the end; the loop alone would pass
    // without having compared anything.
    size_t seen = 0;
    for (const auto &entry : std::filesystem::directory_iterator(fixtures::folder())) {
        if (entry.path().extension() != ".iff") continue;
        ++seen;
        const std::string path = entry.path().string();
        SCOPED_TRACE(path);
        const Bytes file = readFile(path);
        Header header;
        const std::vector<uint8_t> indices = decodeFile(path, header);
        // decodeFile hands back only indices and the header, so the image is opened again for its
        // modes.
        OpenedImage image(path.c_str());
        const uint32_t modes = vellum::GetViewModes(image.get());
        const std::vector<Colour> palette = paletteOfFile(file);
        RgbPicture ours;
        // 0x0800 is tested before 0x0080; a picture with neither uses its palette directly.
        if (modes & 0x0800) ours = hamColours(indices, header, palette);
        else if (modes & 0x0080) ours = colouredBy(indices, header.width, header.height, halfBritePalette(palette));
        else ours = colouredBy(indices, header.width, header.height, palette);
        const RgbPicture theirs = ilbmToPpm(path);
        // The sizes must agree before the loop, which reads both pictures at the same offsets.
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        // Counting gives one failure per picture with the number of wrong pixels, where a check
        // inside the loop could report thousands.
        size_t differing = 0;
        for (size_t i = 0; i < ours.rgb.size(); i += 3)
            differing += !std::equal(ours.rgb.begin() + long(i), ours.rgb.begin() + long(i + 3),
                                     theirs.rgb.begin() + long(i));
        EXPECT_EQ(differing, 0u) << "pixels unlike ilbmtoppm's";
    }
    EXPECT_GE(seen, 6u) << "the shared pictures are missing";
}

// The same bitmaps are tried with every form, because the planes must end up alike whether the
// data was interleaved, chunky or contiguous. The expected value of every bit is worked out from
// its position, not taken from a second decoder.
TEST(DecodePic, ClipsToTheBitmapAndWritesNothingOutsideIt) {
    const Indexed picture = randomPicture(70, 12, 4, 9); // rows of 10 bytes
    const struct {
        const char *form;
        Bytes file;
    } files[] = {{"ILBM", ilbm(picture)},
                 {"PBM", pbm(picture, true)},
                 {"PBM, uncompressed", pbm(picture, false)},
                 {"ACBM", acbm(picture)}};
    // The picture is 10 bytes by 12 rows by 4 planes, and each case changes some of these. The 14
    // x 20 x 6 bitmap is the only one with room beyond the picture, and 5 bytes per row cut a
    // 16-bit word in half.
    const struct {
        const char *what;
        uint32_t bytesPerRow, rows, depth;
        int nullPlane; // -1: none
    } cases[] = {
        {"same size", 10, 12, 4, -1},
        {"fewer rows", 10, 5, 4, -1},
        {"narrower", 4, 12, 4, -1},
        {"shallower", 10, 12, 2, -1},
        {"a plane left out", 10, 12, 4, 1},
        {"larger every way", 14, 20, 6, -1},
        {"an odd number of bytes per row", 5, 12, 4, -1},
    };
    for (const auto &[form, file] : files) {
        SCOPED_TRACE(form);
        ServedFile f("p.iff", file);
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        for (const auto &c : cases) {
            GuardedBitMap bitmap(c.bytesPerRow, c.rows, c.depth);
            // The pattern has set and clear bits, so what the decoder leaves alone differs from
            // what it clears.
            bitmap.fillPlanes(0xA5);
            // Only the entry in the record is zeroed. The plane's memory is still there and is
            // read through plane() below, to prove that nothing was written to it.
            if (c.nullPlane >= 0) bitmap.record()->Planes[c.nullPlane] = 0;
            ASSERT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 1) << c.what;
            for (uint32_t y = 0; y < c.rows; ++y) {
                for (uint32_t x = 0; x < c.bytesPerRow * 8; ++x) {
                    for (uint32_t p = 0; p < c.depth; ++p) {
                        // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of
                        // byte 1.
                        const uint32_t bit = bitmap.plane(p)[y * c.bytesPerRow + x / 8] >> (7 - x % 8) & 1;
                        uint32_t expected;
                        // Checked first, since it overrides the other rules: outside the picture's
                        // 12 rows and 80 stored pixels even a plane that the picture lacks stays
                        // as it was. From pixel 70 to 79 the row's padding is written as zeros.
                        if (int(p) == c.nullPlane || y >= 12 || x >= 80)
                            expected = (0xA5 >> (7 - x % 8)) & 1; // untouched
                        else if (p >= 4) expected = 0;            // a plane the picture lacks: cleared
                        else if (x >= 70) expected = 0;           // the row's padding bits
                        else expected = picture.at(x, y) >> p & 1;
                        ASSERT_EQ(bit, expected) << c.what << " at " << x << "," << y << " plane " << p;
                    }
                }
            }
        }
    }
}

TEST(DecodePic, RefusesBadBitmaps) {
    ServedFile f("p.iff", ilbm(randomPicture(16, 4, 2, 1)));
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    const struct {
        const char *what;
        uint32_t bytesPerRow, rows, depthField;
    } cases[] = {
        {"depth 0", 2, 4, 0},
        {"depth 9", 2, 4, 9},
        {"no rows", 2, 0, 2},
        {"no bytes per row", 0, 4, 2},
    };
    for (const auto &c : cases) {
        // A good bitmap for this picture, of which one field at a time is spoilt in the record, so
        // each refusal has a single cause.
        GuardedBitMap bitmap(2, 4, 2);
        bitmap.record()->BytesPerRow = UWORD(c.bytesPerRow);
        bitmap.record()->Rows = UWORD(c.rows);
        bitmap.record()->Depth = UBYTE(c.depthField);
        EXPECT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 0) << c.what;
        EXPECT_EQ(vellum::IFFError(), vellum::kIffBadBitMap) << c.what;
    }
    // A null bitmap has the same error as a bad one, not the kIffBadArgument that GetColorTab
    // gives for a null table.
    EXPECT_EQ(vellum::DecodePic(image.get(), nullptr), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadBitMap);
}

TEST(DecodePic, RefusesDeepPicturesNetpbmWrites) {
    ScratchDir dir;
    const Indexed picture = netpbmPicture(20, 4, 3, 1);
    std::ofstream(dir.file("in.ppm"), std::ios::binary) << ppmOf(picture);
    // The option makes ppmtoilbm write 24 planes of direct colour even though this picture has
    // only 8 colours.
    ServedFile f("deep.iff", ppmToIlbm(dir.file("in.ppm"), {"-24force"}));
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    // Valid in itself, with 4 bytes for the 20 pixels and the full 8 planes, so the refusal comes
    // from the picture's header and not from the bitmap.
    GuardedBitMap bitmap(4, 4, 8);
    EXPECT_EQ(vellum::DecodePic(image.get(), bitmap.record()), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadBmhd) << "24 planes";
}

} // namespace
