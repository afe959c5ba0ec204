// The command-line tools run as subprocesses; their files are read back by ilbmtoppm and ffmpeg.
#include <gtest/gtest.h>

#include "tests/tools/support.h"
#include "tools/makedemo/demo.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace testing_tools;

// The returned views hold spans rather than copies of the bytes, so `file` has to outlive them;
// the cases keep it in a named local for that reason. The null second argument means the FORM's
// type is not asked for.
std::optional<std::vector<ChunkView>> chunksOf(const std::vector<uint8_t> &file) { return formChunks(file, nullptr); }

// A tool of ours with options, then the other arguments. Under `timeout`: a tool that waits on
// its input fails the case (exit code 124) rather than hanging the test.
ProcessResult runTool(const std::string &tool, const std::vector<std::string> &options,
                      const std::vector<std::string> &rest) {
    // The options go in front of `rest`, so a caller decides the order the tool sees by what it
    // passes in each list.
    std::vector<std::string> args = {"timeout", "60", builtProgram(tool)};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), rest.begin(), rest.end());
    return runProcess(args);
}

// A 12x5 picture of 5 colours, black among them.
std::vector<uint8_t> sampleRgb() {
    static const uint8_t kColours[5][3] = {{0, 0, 0}, {255, 0, 0}, {10, 200, 30}, {40, 50, 250}, {255, 255, 255}};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 12; ++x) {
            // Bands three pixels wide that shift by one colour a row: row 0 shows colours 0, 1, 2,
            // 3, and colour 4 first turns up in row 1 at x = 9 (9 / 3 + 1 = 4). Order of first
            // appearance is therefore the order of the table.
            const uint8_t *c = kColours[(x / 3 + y) % 5];
            rgb.insert(rgb.end(), c, c + 3);
        }
    return rgb;
}

TEST(Ilbmwrite, InputFormatsAndOptionsRoundTrip) {
    ScratchDir dir;
    std::vector<uint8_t> rgb = sampleRgb();
    writeFile(dir.file("in.ppm"), ppmBytes(RgbPicture{12, 5, rgb}));
    std::string pgm = "P5 12 5 255\n";
    std::vector<uint8_t> greyRgb;
    // The green sample of each pixel serves as its grey. The greens are 0, 0, 200, 50 and 255,
    // which leaves four distinct greys, and these fit in 2 planes. The expected RGB repeats each
    // grey three times.
    for (size_t i = 0; i < 60; ++i) {
        pgm += char(rgb[i * 3 + 1]);
        greyRgb.insert(greyRgb.end(), 3, rgb[i * 3 + 1]);
    }
    writeFile(dir.file("in.pgm"), bytesOf(pgm));
    // pnmtopng writes the PNG to its standard output, which is saved as the input of the "png"
    // case. Without that file the case would fail for a reason that has nothing to do with
    // ilbmwrite, hence the assertion.
    ProcessResult png = runProcess({"pnmtopng", dir.file("in.ppm")});
    ASSERT_EQ(png.exitCode, 0) << png.err;
    writeFile(dir.file("in.png"), png.out);

    // `expected` points at one of the two pictures built above, so these must stay alive and
    // unchanged while the cases run. An empty `camg` says that the file must have no CAMG chunk,
    // not that its value is of no interest.
    struct Case {
        const char *name;
        std::vector<std::string> options;
        const char *input;
        const std::vector<uint8_t> *expected;
        int planes, compression;
        std::optional<uint32_t> camg;
    };
    // Five colours need 3 planes, since 2 planes index only four; the last case asks for 8 planes,
    // more than the picture needs, and must get them.
    const Case kCases[] = {
        {"ppm", {}, "in.ppm", &rgb, 3, 1, std::nullopt},
        {"pgm", {}, "in.pgm", &greyRgb, 2, 1, std::nullopt}, // two colours share a green
        {"png", {}, "in.png", &rgb, 3, 1, std::nullopt},
        {"options", {"--compress", "none", "--planes=8", "--camg", "0x8000"}, "in.ppm", &rgb, 8, 0, 0x8000},
    };
    for (const Case &c : kCases) {
        ProcessResult r = runTool("ilbmwrite", c.options, {dir.file(c.input), dir.file("out.iff")});
        // All cases write the same out.iff. Going on after a failed run would read the file of the
        // case before it, so this is an assertion and not an expectation.
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
        RgbPicture back = ilbmToPpm(dir.file("out.iff"));
        ASSERT_FALSE(back.rgb.empty()) << c.name;
        EXPECT_EQ(back.rgb, *c.expected) << c.name;

        std::vector<uint8_t> file = readFile(dir.file("out.iff"));
        auto chunks = chunksOf(file);
        ASSERT_TRUE(chunks) << c.name;
        const ChunkView *bmhd = findChunk(*chunks, "BMHD");
        // BMHD has a fixed layout of 20 bytes; the size is checked before indexing. Byte 8 is the
        // number of planes, byte 9 the masking, byte 10 the compression and bytes 12 and 13 the
        // transparent colour.
        ASSERT_TRUE(bmhd && bmhd->contents.size() == 20) << c.name;
        EXPECT_EQ(bmhd->contents[8], c.planes) << c.name;
        EXPECT_EQ(bmhd->contents[10], c.compression) << c.name;
        const ChunkView *camg = findChunk(*chunks, "CAMG");
        EXPECT_EQ(camg != nullptr, c.camg.has_value()) << c.name;
        // The expectation above does not stop the test when it fails, so both sides are checked
        // again before either is dereferenced.
        if (camg && c.camg) {
            EXPECT_EQ(be32(camg->contents.data()), *c.camg) << c.name;
        }
    }
}

// Transparency from alpha or from a named colour, as ilbmtoppm's mask shows it (white =
// transparent). Opaque black pixels must stay opaque when entry 0 is kept for transparency.
TEST(Ilbmwrite, MasksFromAlphaAndFromAColour) {
    ScratchDir dir;
    std::vector<uint8_t> rgb = sampleRgb();
    std::string pam = "P7\nWIDTH 12\nHEIGHT 5\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<uint8_t> alphaTransparent, redTransparent;
    for (size_t i = 0; i < 60; ++i) {
        // Every fourth pixel from pixel 1 on is clear, whatever its colour. Pixels 0, 1 and 2 are
        // all black, yet only pixel 1 is transparent, so black alone cannot decide the mask.
        bool clear = i % 4 == 1;
        // The braces build the string from a list of chars, so zero samples are kept; a C string
        // would end at the first of them.
        pam += std::string{char(rgb[i * 3]), char(rgb[i * 3 + 1]), char(rgb[i * 3 + 2]), char(clear ? 0 : 255)};
        alphaTransparent.push_back(clear);
        // Green is tested as well as red because white also has a red sample of 255.
        redTransparent.push_back(rgb[i * 3] == 255 && rgb[i * 3 + 1] == 0);
    }
    writeFile(dir.file("in.pam"), bytesOf(pam));
    writeFile(dir.file("in.ppm"), ppmBytes(RgbPicture{12, 5, rgb}));

    // `transparent` has one flag a pixel, 1 for transparent, which is the reverse of what maskBits
    // returns. `masking` is the BMHD value: 1 for a mask plane stored with the picture, 2 for a
    // palette entry that counts as transparent.
    struct Case {
        const char *name;
        std::vector<std::string> options;
        const char *input;
        const std::vector<uint8_t> *transparent;
        int masking;
    };
    const Case kCases[] = {
        {"alpha plane", {"--mask", "plane"}, "in.pam", &alphaTransparent, 1},
        {"alpha colour", {"--mask", "colour"}, "in.pam", &alphaTransparent, 2},
        {"named colour plane", {"--mask", "plane", "--transparent", "#ff0000"}, "in.ppm", &redTransparent, 1},
        {"named colour", {"--mask=colour", "--transparent=ff0000"}, "in.ppm", &redTransparent, 2},
    };
    for (const Case &c : kCases) {
        ProcessResult r = runTool("ilbmwrite", c.options, {dir.file(c.input), dir.file("out.iff")});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        // A mask left by the case before would hide a run in which ilbmtoppm wrote none, so it is
        // deleted first.
        std::remove(dir.file("mask.pbm").c_str());
        RgbPicture back = ilbmToPpm(dir.file("out.iff"), {"-maskfile", dir.file("mask.pbm")});
        ASSERT_FALSE(back.rgb.empty()) << c.name;
        std::optional<RgbPicture> mask = parseNetpbm(readFile(dir.file("mask.pbm")));
        ASSERT_TRUE(mask) << c.name;
        for (size_t i = 0; i < 60; ++i) {
            bool transparent = (*c.transparent)[i];
            EXPECT_EQ(maskBits(*mask)[i], transparent ? 0 : 1) << c.name << " pixel " << i;
            // What colour lies under a transparent pixel is left open; only opaque pixels have to
            // come back with their own.
            if (transparent) continue;
            for (size_t s = 0; s < 3; ++s) {
                EXPECT_EQ(back.rgb[i * 3 + s], rgb[i * 3 + s]) << c.name << " pixel " << i;
            }
        }
        std::vector<uint8_t> file = readFile(dir.file("out.iff"));
        auto chunks = chunksOf(file);
        ASSERT_TRUE(chunks);
        const ChunkView *bmhd = findChunk(*chunks, "BMHD");
        ASSERT_TRUE(bmhd && bmhd->contents.size() == 20);
        EXPECT_EQ(bmhd->contents[9], c.masking) << c.name;
        EXPECT_EQ(be16(&bmhd->contents[12]), 0) << c.name; // entry 0 is the transparent one
    }
}

TEST(Ilbmwrite, PaletteFileGivesTheEntriesInItsOrder) {
    ScratchDir dir;
    std::vector<uint8_t> rgb = sampleRgb();
    writeFile(dir.file("in.ppm"), ppmBytes(RgbPicture{12, 5, rgb}));
    // Six entries in an order that differs from first appearance: white leads although the picture
    // starts with black, and (1, 2, 3) occurs in no pixel. A writer that sorted the palette or
    // dropped unused entries would fail the comparison at the end.
    const std::vector<uint8_t> palette = {255, 255, 255, 1, 2, 3, 40, 50, 250, 0, 0, 0, 10, 200, 30, 255, 0, 0};
    writeFile(dir.file("palette.ppm"), ppmBytes(RgbPicture{3, 2, palette}));
    ProcessResult r = runProcess(
        {builtProgram("ilbmwrite"), "--palette", dir.file("palette.ppm"), dir.file("in.ppm"), dir.file("out.iff")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RgbPicture back = ilbmToPpm(dir.file("out.iff"));
    ASSERT_FALSE(back.rgb.empty());
    // The pixels must still show the same colours, which proves that they were indexed through the
    // reordered palette.
    EXPECT_EQ(back.rgb, rgb);
    std::vector<uint8_t> file = readFile(dir.file("out.iff"));
    auto chunks = chunksOf(file);
    ASSERT_TRUE(chunks);
    const ChunkView *cmap = findChunk(*chunks, "CMAP");
    ASSERT_TRUE(cmap);
    // CMAP holds three bytes an entry, so 18 bytes are expected here. Comparing the whole contents
    // also rules out filling the palette up to the eight entries that 3 planes could index.
    EXPECT_EQ(std::vector<uint8_t>(cmap->contents.begin(), cmap->contents.end()), palette);
}

// --form: a chunky PBM (packed or not) and a contiguous ACBM (never packed), as ffmpeg reads them.
TEST(Ilbmwrite, ChunkyAndContiguousFormsRoundTripThroughFfmpeg) {
    ScratchDir dir;
    std::vector<uint8_t> rgb = sampleRgb();
    writeFile(dir.file("in.ppm"), ppmBytes(RgbPicture{12, 5, rgb}));
    // `type` is the four-character FORM type, so "PBM " ends in a space. The compression is stated
    // for each case because the default depends on the form: 1 for PBM and ILBM, 0 for ACBM.
    struct Case {
        std::vector<std::string> options;
        const char *type;
        int compression;
    };
    const Case kCases[] = {
        {{"--form", "pbm"}, "PBM ", 1},
        {{"--form=pbm", "--compress", "none"}, "PBM ", 0},
        {{"--form", "acbm"}, "ACBM", 0},
        {{"--form", "ilbm"}, "ILBM", 1},
    };
    for (const Case &c : kCases) {
        const std::string what = c.options.front();
        ProcessResult r = runTool("ilbmwrite", c.options, {dir.file("in.ppm"), dir.file("out.iff")});
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        std::vector<uint8_t> file = readFile(dir.file("out.iff"));
        std::string type;
        // Unlike the other cases, this one needs the FORM's type too, so it calls formChunks
        // itself instead of chunksOf.
        auto chunks = formChunks(file, &type);
        ASSERT_TRUE(chunks) << what;
        EXPECT_EQ(type, c.type) << what;
        const ChunkView *bmhd = findChunk(*chunks, "BMHD");
        ASSERT_TRUE(bmhd && bmhd->contents.size() == 20) << what;
        EXPECT_EQ(bmhd->contents[10], c.compression) << what;
        EXPECT_EQ(ffmpegRgb(dir.file("out.iff")), rgb) << what;
    }
}

// Every failure: exit code 1, a line on standard error, nothing on standard output and the
// earlier output file untouched.
TEST(Ilbmwrite, FailuresLeaveTheOutputAlone) {
    ScratchDir dir;
    writeFile(dir.file("in.ppm"), ppmBytes(RgbPicture{12, 5, sampleRgb()}));
    // The header promises 12 x 5 x 3 = 180 bytes of samples and only three follow.
    writeFile(dir.file("short.ppm"), bytesOf("P6 12 5 255\nabc"));
    // A correct PNG signature, so the file is recognised by its start, and then bytes that are no
    // PNG chunk.
    writeFile(dir.file("broken.png"), bytesOf("\x89PNG\r\n\x1a\nrubbish"));
    std::string many = "P6 300 1 255\n";
    // The index is spread over red and green so that all 300 colours differ: pixel 0 is (0, 0, 7)
    // and pixel 256 is (0, 1, 7). That is more than the 256 entries 8 planes can index.
    for (int i = 0; i < 300; ++i) many += std::string{char(i & 255), char(i >> 8), 7};
    writeFile(dir.file("many.ppm"), bytesOf(many));
    // A palette of black alone, which lacks the other four colours of in.ppm.
    writeFile(dir.file("palette.ppm"), ppmBytes(RgbPicture{1, 1, std::vector<uint8_t>{0, 0, 0}}));
    ASSERT_EQ(mkfifo(dir.file("fifo.ppm").c_str(), 0600), 0); // no writer: an open that waits never ends

    // Bad inputs come first, then option values that are malformed, out of range or in conflict
    // with each other or the picture, and last the incomplete command lines. For instance, 2
    // planes are too few for five colours, and 0x1ffffffff does not fit in 32 bits.
    const std::vector<std::string> kCases[] = {
        {dir.file("missing.ppm")},
        {dir.file("fifo.ppm")},
        {dir.file("short.ppm")},
        {dir.file("broken.png")},
        {dir.file("many.ppm")},
        {"--planes", "2", dir.file("in.ppm")},
        {"--planes", "9", dir.file("in.ppm")},
        {"--palette", dir.file("palette.ppm"), dir.file("in.ppm")},
        {"--transparent", "#123456", "--palette", dir.file("palette.ppm"), dir.file("in.ppm")},
        {"--transparent", "9", dir.file("in.ppm")},
        {"--mask", "maybe", dir.file("in.ppm")},
        {"--form", "gif", dir.file("in.ppm")},
        {"--form", "pbm", "--mask", "plane", dir.file("in.ppm")},
        {"--compress", "lzw", dir.file("in.ppm")},
        {"--camg", "0x1ffffffff", dir.file("in.ppm")},
        {"--frobnicate", dir.file("in.ppm")},
        {"--planes"},
        {},
    };
    for (const std::vector<std::string> &c : kCases) {
        // The old contents are put back before each run, so a case that damages the file cannot
        // affect the verdict on the next.
        writeFile(dir.file("out.iff"), bytesOf("old"));
        std::vector<std::string> output;
        // After a closing "--planes" the output name would be taken as the option's value, and the
        // case would no longer test a missing one. The empty case has to stay without any argument
        // at all.
        if (!c.empty() && c.back() != "--planes") output.push_back(dir.file("out.iff"));
        ProcessResult r = runTool("ilbmwrite", c, output);
        std::string what = c.empty() ? "no arguments" : c.front();
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_NE(r.err.find("ilbmwrite: "), std::string::npos) << what;
        EXPECT_TRUE(r.out.empty()) << what;
        EXPECT_EQ(readFile(dir.file("out.iff")), bytesOf("old")) << what;
    }
    // Six regular files are expected: in.ppm, short.ppm, broken.png, many.ppm, palette.ppm and
    // out.iff. The FIFO is not a regular file and does not count.
    size_t files = 0;
    for (auto &entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 6u) << "a temporary file was left behind";
}

// A file larger than the library reads is written all the same (other readers may take it),
// with a warning that the viewers will not; an empty OUTPUT name is refused as such.
TEST(Ilbmwrite, AFileTooLargeToShowIsWrittenWithAWarning) {
    ScratchDir dir;
    constexpr int kWidth = 4096, kHeight = 4096; // 8 planes unpacked: 16 MiB of BODY alone
    std::string pgm = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    // The sums modulo 256 produce all 256 greys, which forces 8 planes. A row then takes 8 x 512
    // bytes, and 4096 rows make 16777216 bytes, exactly the limit; the headers and the palette
    // push the file over it.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) pgm += char((x + y) & 255);
    writeFile(dir.file("big.pgm"), std::string_view(pgm));
    ProcessResult r = runTool("ilbmwrite", {"--compress", "none"}, {dir.file("big.pgm"), dir.file("big.iff")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the rest of the text.
    EXPECT_EQ(r.err.rfind("ilbmwrite: warning: " + dir.file("big.iff") + " is ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("read files of up to 16 MiB (16777216 bytes)"), std::string::npos) << r.err;
    EXPECT_GT(std::filesystem::file_size(dir.file("big.iff")), 16u << 20);

    // The whole message is compared below, so the empty name must be reported as such and not as
    // some failure of the file system.
    r = runTool("ilbmwrite", {}, {dir.file("big.pgm"), ""});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "ilbmwrite: cannot write a file of an empty name\n");
}

TEST(Tools, HelpGoesToStandardOutput) {
    for (const char *tool : {"ilbmwrite", "animwrite", "makedemo"}) {
        ProcessResult r = runProcess({builtProgram(tool), "--help"});
        EXPECT_EQ(r.exitCode, 0) << tool;
        std::string out(r.out.begin(), r.out.end());
        // The usage text has to be the first thing printed, and under the tool's own name.
        EXPECT_EQ(out.rfind(std::string("usage: ") + tool, 0), 0u) << tool;
        EXPECT_TRUE(r.err.empty()) << tool;
    }
}

TEST(Animwrite, FramesRoundTripThroughFfmpeg) {
    ScratchDir dir;
    constexpr int kW = 40, kH = 24, kFrames = 4;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> names;
    for (int k = 0; k < kFrames; ++k) {
        std::vector<uint8_t> rgb;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The box moves 8 pixels a frame and covers x = 4 to 11 in frame 0 and 28 to 35 in
                // frame 3, inside the width of 40. It starts in the middle of a byte column, so
                // each delta has to change parts of bytes.
                bool box = x >= 4 + 8 * k && x < 12 + 8 * k && y >= 6 && y < 14;
                // The background has four shades, 0, 60, 120 and 180, which make five colours
                // together with the box.
                uint8_t shade = uint8_t(60 * ((x / 8 + y / 6) % 4));
                rgb.insert(rgb.end(),
                           {uint8_t(box ? 250 : shade), uint8_t(box ? 20 : 100), uint8_t(box ? 20 : 255 - shade)});
            }
        frames.push_back(rgb);
        std::string name = "f";
        name += std::to_string(k) + ".ppm";
        names.push_back(dir.file(name));
        writeFile(names.back(), ppmBytes(RgbPicture{kW, kH, rgb}));
    }
    // Between them the sets cover the default operation, operations 7 and 8 with short and long
    // items, wrapping, an unpacked first picture and both ways of writing an option's value.
    const std::vector<std::string> kOptionSets[] = {
        {},
        {"--op", "7"},
        {"--op", "7", "--long", "--wrap"},
        {"--op=8", "--wrap"},
        {"--op", "8", "--long", "--compress", "none"},
    };
    for (const std::vector<std::string> &options : kOptionSets) {
        std::vector<std::string> files = {dir.file("out.anim")};
        files.insert(files.end(), names.begin(), names.end());
        ProcessResult r = runTool("animwrite", options, files);
        std::string what = options.empty() ? "defaults" : options.back();
        ASSERT_EQ(r.exitCode, 0) << what << ": " << r.err;
        bool wrap = std::find(options.begin(), options.end(), "--wrap") != options.end();
        std::vector<uint8_t> expected;
        for (const auto &f : frames) expected.insert(expected.end(), f.begin(), f.end());
        // With --wrap the frames read back are 0, 1, 2, 3, 0, 1. ffmpeg shows the two appended
        // ones like any others, so they belong in the expected bytes.
        if (wrap) {
            expected.insert(expected.end(), frames[0].begin(), frames[0].end());
            expected.insert(expected.end(), frames[1].begin(), frames[1].end());
        }
        // The frames are compared as one run of bytes, 40 x 24 x 3 = 2880 for each, so a missing,
        // extra or misplaced frame fails as well as a wrong pixel.
        EXPECT_EQ(ffmpegRgb(dir.file("out.anim")), expected) << what;
    }
}

TEST(Animwrite, FailuresLeaveTheOutputAlone) {
    ScratchDir dir;
    // The first two pictures have the same six sample bytes but are 2x1 and 1x2, so only a
    // comparison of width and height can tell them apart. The third has three colours, too many
    // for one plane.
    writeFile(dir.file("a.ppm"), ppmBytes(RgbPicture{2, 1, std::vector<uint8_t>{1, 2, 3, 4, 5, 6}}));
    writeFile(dir.file("b.ppm"), ppmBytes(RgbPicture{1, 2, std::vector<uint8_t>{1, 2, 3, 4, 5, 6}}));
    writeFile(dir.file("c.ppm"), ppmBytes(RgbPicture{3, 1, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}}));
    // --xor does not go with operation 7, --long does not go with the default operation 5, and
    // --wrap has no second frame to repeat when only one is given.
    const std::vector<std::string> kCases[] = {
        {dir.file("a.ppm"), dir.file("b.ppm")}, {dir.file("a.ppm"), dir.file("missing.ppm")},
        {"--op", "6", dir.file("a.ppm")},       {"--xor", "--op", "7", dir.file("a.ppm")},
        {"--long", dir.file("a.ppm")},          {"--wrap", dir.file("a.ppm")},
        {"--planes", "1", dir.file("c.ppm")},   {},
    };
    for (const std::vector<std::string> &c : kCases) {
        writeFile(dir.file("out.anim"), bytesOf("old"));
        // OUTPUT is passed in the place of the options to put it ahead of the case's arguments.
        // The tool therefore meets options after a positional argument, which its parser accepts.
        ProcessResult r = runTool("animwrite", {dir.file("out.anim")}, c);
        std::string what = c.empty() ? "no frames" : c.front() + " " + c.back();
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_NE(r.err.find("animwrite: "), std::string::npos) << what;
        EXPECT_EQ(readFile(dir.file("out.anim")), bytesOf("old")) << what;
    }
}

// An OUTPUT that is also an input (the same name, or a link to it) is refused, and the input
// stays as it was; so is one that is a picture of a format the tools read, as when the
// animation's name is left out: the tools write IFF files only.
TEST(Tools, AnOutputThatIsAnInputOrAPictureIsRefused) {
    ScratchDir dir;
    const Bytes frame = bytesOf(ppmBytes(RgbPicture{2, 1, std::vector<uint8_t>{1, 2, 3, 4, 5, 6}}));
    writeFile(dir.file("a.ppm"), frame);
    writeFile(dir.file("b.ppm"), frame);
    std::filesystem::create_symlink(dir.file("b.ppm"), dir.file("link.ppm"));
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}; // a PNG's first bytes
    writeFile(dir.file("c.png"), png);
    // The arguments stand as a user would type them, and the tools differ: animwrite takes OUTPUT
    // first, ilbmwrite takes it last. The first four cases name an input as the output, directly
    // or through the link; the last four name some other picture.
    const struct {
        const char *tool;
        std::vector<std::string> args;
    } cases[] = {
        {"animwrite", {dir.file("a.ppm"), dir.file("a.ppm")}},
        {"animwrite", {dir.file("link.ppm"), dir.file("a.ppm"), dir.file("b.ppm")}},
        {"ilbmwrite", {dir.file("a.ppm"), dir.file("a.ppm")}},
        {"ilbmwrite", {dir.file("b.ppm"), dir.file("link.ppm")}},
        {"animwrite", {dir.file("a.ppm"), dir.file("b.ppm")}},
        {"animwrite", {dir.file("c.png"), dir.file("a.ppm"), dir.file("b.ppm")}},
        {"ilbmwrite", {dir.file("a.ppm"), dir.file("b.ppm")}},
        {"ilbmwrite", {dir.file("a.ppm"), dir.file("c.png")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.args.front() + " " + c.args.back());
        ProcessResult r = runTool(c.tool, {}, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(std::string(c.tool) + ": "), std::string::npos) << r.err;
        EXPECT_EQ(readFile(dir.file("a.ppm")), frame);
        EXPECT_EQ(readFile(dir.file("b.ppm")), frame);
        // Replacing the link by a regular file would leave b.ppm as it was, so the contents
        // checked above would not show it.
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ppm")));
        EXPECT_EQ(readFile(dir.file("c.png")), png);
    }
}

TEST(Makedemo, WritesFilesThatIlbmtoppmAndFfmpegRead) {
    ScratchDir dir;
    std::string target = dir.file("demo");
    ProcessResult r = runProcess({builtProgram("makedemo"), target});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string out(r.out.begin(), r.out.end());
    // Standard output must hold the two paths, one a line, and nothing else.
    EXPECT_EQ(out, target + "/demo-picture.iff\n" + target + "/demo-anim.anim\n");

    RgbPicture picture = ilbmToPpm(target + "/demo-picture.iff");
    ASSERT_FALSE(picture.rgb.empty());
    EXPECT_EQ(picture.width, 384);
    EXPECT_EQ(picture.height, 283);
    EXPECT_EQ(picture.rgb, rgbOf(demo::sunsetPicture()));

    std::vector<uint8_t> frames = ffmpegRgb(target + "/demo-anim.anim");
    // One frame is 320 x 256 RGB pixels, 245760 bytes. The two frames on top of kBallFrames are
    // the repeats that let a player loop.
    size_t frameBytes = 320 * 256 * 3;
    ASSERT_EQ(frames.size(), frameBytes * (demo::kBallFrames + 2));
    // Cuts frame k out of the joined output. The size assertion above has to hold first, since the
    // offsets are not checked here.
    auto frame = [&](size_t k) {
        return std::vector<uint8_t>(frames.begin() + long(k * frameBytes), frames.begin() + long((k + 1) * frameBytes));
    };
    std::vector<iffwrite::Picture> expected = demo::bouncingBallFrames();
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(frame(k), rgbOf(expected[k])) << "frame " << k;
    EXPECT_EQ(frame(demo::kBallFrames), frame(0));
    EXPECT_EQ(frame(demo::kBallFrames + 1), frame(1));
    // Frames that were all alike would pass the two comparisons above, so the ball must have moved
    // between the first two.
    EXPECT_NE(frame(1), frame(0));

    // A regular file stands where the target folder should go, so makedemo cannot write into it
    // and must say so.
    writeFile(dir.file("plain"), bytesOf("x"));
    ProcessResult bad = runProcess({builtProgram("makedemo"), dir.file("plain")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("makedemo: "), std::string::npos);
}

} // namespace
