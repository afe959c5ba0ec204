// The write side: SaveBitMap and SaveClip (read back by ilbmtoppm and by the core), and
// PushChunk, WriteChunkBytes and PopChunk on OpenIFF(name, 1) handles.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "hosted_sys.h"
#include "support/file_io.h"
#include "support/iff_read.h"
#include "support/save_failures.h"
#include "vellum_core.h"

namespace {

using vellum::hosted::liveBlocks;

// A bitmap holding a random picture, and a colour table for it (0x0RGB, big-endian).
struct Source {
    Indexed picture;
    // Holds the same pixels as picture once the constructor is done. Tests save from the bitmap
    // and compare with picture, which the code under test never gets to see.
    GuardedBitMap bitmap;
    std::vector<uint16_t> table;

    Source(uint32_t bytesPerRow, uint32_t rows, uint32_t depth, uint32_t seed)
        : picture(randomPicture(bytesPerRow * 8, rows, depth, seed)), bitmap(bytesPerRow, rows, depth) {
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < bytesPerRow * 8; ++x) bitmap.setIndex(x, y, picture.at(x, y));
        for (uint32_t i = 0; i < (1u << depth); ++i) {
            // 0x123 is odd, so up to 4096 pens all get different values and a swapped pen shows
            // up. With seed 3, pen 1 becomes 0x123 + 3 = 0x126.
            const uint16_t rgb = uint16_t((i * 0x123 + seed) & 0x0FFF);
            uint8_t bytes[2] = {uint8_t(rgb >> 8), uint8_t(rgb)};
            uint16_t stored;
            // Copied byte by byte so that memory holds the high byte first on any host, as the 68k
            // side would have it. Read directly on a little-endian machine, 0x0126 appears as
            // 0x2601; use be16 to get the value.
            std::memcpy(&stored, bytes, 2);
            table.push_back(stored);
        }
    }

    // The palette the file should hold: each 4-bit gun times 17.
    std::vector<Colour> palette() const {
        std::vector<Colour> p;
        for (const uint16_t &stored : table) {
            const uint16_t rgb = be16(reinterpret_cast<const uint8_t *>(&stored));
            // Times 17 spreads 0 to 15 evenly over 0 to 255: 0x126 becomes 17, 34, 102, and 15
            // becomes 255.
            p.push_back(Colour{uint8_t((rgb >> 8 & 15) * 17), uint8_t((rgb >> 4 & 15) * 17), uint8_t((rgb & 15) * 17)});
        }
        return p;
    }

    // The expected pixels of a clip, taken from picture and not from the bitmap. The rectangle has
    // to lie inside the picture.
    std::vector<uint8_t> indices(uint32_t left, uint32_t top, uint32_t width, uint32_t height) const {
        std::vector<uint8_t> out;
        for (uint32_t y = top; y < top + height; ++y)
            for (uint32_t x = left; x < left + width; ++x) out.push_back(picture.at(x, y));
        return out;
    }
};

// Reads a saved file back with the core.
std::vector<uint8_t> decodeSaved(const std::string &path, uint32_t width, uint32_t height, uint32_t depth) {
    OpenedImage image(path.c_str());
    // Throws because gtest's ASSERT macros need a function that returns void; an exception fails
    // the calling test all the same.
    if (!image) throw std::runtime_error("cannot open what was saved");
    // Made exactly as large as the saved picture, so a file with too many rows or too wide a row
    // would run the decoder into the guard page.
    GuardedBitMap bitmap(rowBytesOf(width), height, depth);
    if (!vellum::DecodePic(image.get(), bitmap.record())) throw std::runtime_error("cannot decode what was saved");
    return bitmap.indices(width, height);
}

TEST(SaveBitMap, WritesAnIlbmThatNetpbmAndTheCoreReadBack) {
    ScratchDir dir;
    // Bit 0 of the flags asks for ByteRun1 and the upper 16 bits carry the view modes: 0x80040001
    // is mode 0x8004, packed. The modes are listed again so that the checks need not derive them
    // from the flags.
    const struct {
        const char *what;
        uint32_t flags;
        uint32_t modes;
    } cases[] = {
        {"plain", 0, 0},
        {"ByteRun1", 1, 0},
        {"ByteRun1 and modes", 0x80040001u, 0x8004},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Source s(6, 13, 5, 3);
        const std::string path = dir.file("saved.iff");
        ASSERT_EQ(vellum::SaveBitMap(path.c_str(), s.bitmap.record(), s.table.data(), c.flags), 1)
            << vellum::IFFError();
        // Two readers, because a mistake shared by the core's writer and its reader would cancel
        // out in the second check; ilbmtoppm knows nothing of the core.
        EXPECT_EQ(ilbmToPpm(path), colouredBy(s.picture.pixels, 48, 13, s.palette())) << "ilbmtoppm";
        EXPECT_EQ(decodeSaved(path, 48, 13, 5), s.picture.pixels) << "the core";

        OpenedImage image(path.c_str());
        ASSERT_TRUE(image);
        // The header's fields are big-endian: width at byte 0, height at 2, the number of planes
        // at 8 and the compression at 10.
        const uint8_t *bmhd = static_cast<const uint8_t *>(vellum::GetBMHD(image.get()));
        ASSERT_NE(bmhd, nullptr);
        EXPECT_EQ(be16(bmhd), 48);
        EXPECT_EQ(be16(bmhd + 2), 13);
        EXPECT_EQ(bmhd[8], 5);
        EXPECT_EQ(bmhd[10], c.flags & 1);
        // A CAMG is expected only when the flags name a mode, so a plain save must not write one.
        EXPECT_EQ(vellum::FindChunk(image.get(), id4("CAMG")) != nullptr, c.modes != 0);
        if (c.modes) {
            EXPECT_EQ(vellum::GetViewModes(image.get()), c.modes);
        }
        // Room for the colours of eight planes, more than the 32 that five planes need.
        std::vector<uint16_t> table(256);
        ASSERT_EQ(vellum::GetColorTab(image.get(), table.data()), 32);
        // Raw words can be compared because both tables are stored big-endian. A 4-bit gun must
        // come back unchanged although the file holds it as 8 bits.
        EXPECT_TRUE(std::equal(s.table.begin(), s.table.end(), table.begin())) << "colours survive";
    }
}

// Extra half-brite: the file holds the 32 registers, and ilbmtoppm shows pens 32-63 as their
// halves (each 8-bit gun halved), whatever the table holds past entry 31.
TEST(SaveBitMap, WritesTheThirtyTwoRegistersOfAnExtraHalfbritePicture) {
    ScratchDir dir;
    // Six planes make a table of 64 entries. Those from 32 on hold unrelated colours, so writing
    // them out, or showing them, would be noticed.
    Source s(6, 13, 6, 5);
    const std::string path = dir.file("ehb.iff");
    // The upper half of the flags is 0x0080, the half-brite mode, and bit 0 packs the body.
    ASSERT_EQ(vellum::SaveBitMap(path.c_str(), s.bitmap.record(), s.table.data(), 0x00800001u), 1)
        << vellum::IFFError();
    OpenedImage image(path.c_str());
    ASSERT_TRUE(image);
    std::vector<uint16_t> table(256);
    EXPECT_EQ(vellum::GetColorTab(image.get(), table.data()), 32);
    std::vector<Colour> shown = s.palette();
    // Replaces the upper half of the expected palette. The halving is done on the 8-bit guns, so
    // 255 becomes 127.
    for (uint32_t i = 32; i < 64; ++i)
        shown[i] = Colour{uint8_t(shown[i - 32].r / 2), uint8_t(shown[i - 32].g / 2), uint8_t(shown[i - 32].b / 2)};
    EXPECT_EQ(ilbmToPpm(path), colouredBy(s.picture.pixels, 48, 13, shown)) << "ilbmtoppm";
    EXPECT_EQ(decodeSaved(path, 48, 13, 6), s.picture.pixels) << "the core";
}

TEST(SaveBitMap, LeavesTheCmapOutWithoutAColourTable) {
    ScratchDir dir;
    Source s(2, 3, 2, 1);
    ASSERT_EQ(vellum::SaveBitMap(dir.file("p.iff").c_str(), s.bitmap.record(), nullptr, 1), 1);
    OpenedImage image(dir.file("p.iff").c_str());
    EXPECT_EQ(vellum::FindChunk(image.get(), id4("CMAP")), nullptr);
    // Without colours the pixels must still come back as they were.
    EXPECT_EQ(decodeSaved(dir.file("p.iff"), 16, 3, 2), s.picture.pixels);
}

// A killed save leaves its temporary beside the target; the next save of that target removes it.
TEST(SaveBitMap, RemovesWhatAKilledSaveOfItsTargetLeft) {
    ScratchDir dir;
    const std::string target = dir.file("p.iff");
    // Both saves take in the whole bitmap, since 16 x 3 is its full size, so the same checks fit
    // either one.
    const struct {
        const char *what;
        std::function<int32_t(Source &)> save;
    } savers[] = {
        {"SaveBitMap", [&](Source &s) { return vellum::SaveBitMap(target.c_str(), s.bitmap.record(), nullptr, 1); }},
        {"SaveClip",
         [&](Source &s) { return vellum::SaveClip(target.c_str(), s.bitmap.record(), nullptr, 1, 0, 0, 16, 3); }},
    };
    for (const auto &c : savers) {
        SCOPED_TRACE(c.what);
        Source s(2, 3, 2, 1);
        StrandedSave killed(target, true);
        // With an empty name the access check below would hold without proving anything.
        ASSERT_FALSE(killed.temporary().empty());
        ASSERT_EQ(c.save(s), 1);
        EXPECT_EQ(access(killed.temporary().c_str(), F_OK), -1);
        // The folder must hold the target and nothing else, which also catches a temporary left by
        // the new save itself.
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"p.iff"});
    }
}

TEST(SaveClip, WritesAnyRectangleOfTheBitmap) {
    ScratchDir dir;
    Source s(8, 20, 4, 7); // 64 x 20
    // Left edges on and off byte boundaries, widths that do not fill a word, single rows and a
    // single pixel. 13 + 51 = 64 and 1 + 19 = 20, so that one touches the right and the bottom
    // edge; 63,19 is the last pixel of all.
    const struct {
        uint32_t left, top, width, height;
    } rects[] = {{0, 0, 64, 20},  {3, 2, 5, 7},   {7, 0, 17, 20}, {8, 5, 16, 1},
                 {13, 1, 51, 19}, {63, 19, 1, 1}, {1, 4, 33, 3}};
    for (const auto &r : rects) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
                     std::to_string(r.height));
        // Both plain and packed, over the same file name, so each save after the first also
        // replaces an older file.
        for (uint32_t flags : {0u, 1u}) {
            const std::string path = dir.file("clip.iff");
            ASSERT_EQ(vellum::SaveClip(path.c_str(), s.bitmap.record(), s.table.data(), flags, int32_t(r.left),
                                       int32_t(r.top), int32_t(r.width), int32_t(r.height)),
                      1)
                << vellum::IFFError();
            const std::vector<uint8_t> expected = s.indices(r.left, r.top, r.width, r.height);
            EXPECT_EQ(ilbmToPpm(path), colouredBy(expected, r.width, r.height, s.palette())) << "ilbmtoppm";
            EXPECT_EQ(decodeSaved(path, r.width, r.height, 4), expected) << "the core";
        }
    }
}

TEST(SaveClip, RefusesBadRequestsAndKeepsTheOldFile) {
    ScratchDir dir;
    Source s(4, 10, 3, 2); // 32 x 10
    const std::string path = dir.file("keep.iff");
    const Bytes old{'o', 'l', 'd'};
    // Each row breaks a single rule: 30 + 3 = 33 is one past the width of 32, and 8 + 3 = 11 one
    // past the height of 10. In the last, left + width would overflow a signed 32-bit sum and turn
    // negative, so a check made with such a sum would let it through.
    const struct {
        const char *what;
        int32_t left, top, width, height;
        int32_t expected;
    } cases[] = {
        {"negative left", -1, 0, 4, 4, vellum::kIffBadArgument},
        {"negative top", 0, -1, 4, 4, vellum::kIffBadArgument},
        {"no width", 0, 0, 0, 4, vellum::kIffBadArgument},
        {"negative height", 0, 0, 4, -2, vellum::kIffBadArgument},
        {"past the right edge", 30, 0, 3, 4, vellum::kIffBadArgument},
        {"past the bottom", 0, 8, 4, 3, vellum::kIffBadArgument},
        {"overflowing width", 1, 0, 0x7FFFFFFF, 1, vellum::kIffBadArgument},
    };
    for (const auto &c : cases) {
        // Written afresh for each case, so that one case that did overwrite the file cannot upset
        // the next.
        writeFile(path, old);
        EXPECT_EQ(
            vellum::SaveClip(path.c_str(), s.bitmap.record(), s.table.data(), 1, c.left, c.top, c.width, c.height), 0)
            << c.what;
        EXPECT_EQ(vellum::IFFError(), c.expected) << c.what;
        EXPECT_EQ(readFile(path), old) << c.what;
    }
    GuardedBitMap shallow(4, 10, 1);
    // Changes the record alone, as a caller with a broken bitmap would; the GuardedBitMap keeps
    // its own depth and still unmaps its plane.
    shallow.record()->Depth = 0;
    EXPECT_EQ(vellum::SaveBitMap(path.c_str(), shallow.record(), nullptr, 0), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadBitMap);
    EXPECT_EQ(vellum::SaveBitMap(nullptr, s.bitmap.record(), nullptr, 0), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoFile);
    EXPECT_EQ(vellum::SaveBitMap(dir.file("no/such/folder.iff").c_str(), s.bitmap.record(), nullptr, 0), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoFile);

    // Every allocation the save makes fails in turn, until it needs no more.
    const size_t blocks = liveBlocks();
    // The number of allocations let through before one fails. It grows by one each round, so the
    // failure moves through the save from its first allocation to its last.
    long allocations = 0;
    for (;; ++allocations) {
        // Ends the test if the save never succeeds; without the bound the loop would run on for
        // ever.
        ASSERT_LT(allocations, 100);
        vellum::hosted::failAllocationsAfter(allocations);
        const int32_t saved = vellum::SaveBitMap(path.c_str(), s.bitmap.record(), s.table.data(), 1);
        // Switched off before anything is checked, so that the failure hits nothing outside the
        // save.
        vellum::hosted::failAllocationsAfter(-1);
        if (saved) break;
        EXPECT_EQ(vellum::IFFError(), vellum::kIffNoMemory) << allocations;
        // path still holds old from the last refused case above, and the refusals since then must
        // not have touched it.
        EXPECT_EQ(readFile(path), old) << allocations;
        EXPECT_EQ(liveBlocks(), blocks) << allocations;
    }
    // If the very first round had succeeded, no failure would have been tried at all.
    EXPECT_GT(allocations, 0);
    EXPECT_EQ(liveBlocks(), blocks);
}

// A writer on a fresh file, closed (if still open) when it goes.
struct WriteHandle {
    // Declared before iff, because members are initialised in this order and OpenIFF is given
    // path.c_str().
    std::string path;
    void *iff;
    explicit WriteHandle(std::string p) : path(std::move(p)), iff(vellum::OpenIFF(path.c_str(), 1)) {}
    ~WriteHandle() {
        if (iff) vellum::CloseIFF(iff);
    }
    Bytes close() {
        vellum::CloseIFF(iff);
        // Cleared so that the destructor does not close the handle a second time. The file is read
        // after CloseIFF, when it has reached its final place.
        iff = nullptr;
        return readFile(path);
    }
    // Returns the number of bytes taken, or the error value negated.
    int32_t write(const Bytes &b) { return vellum::WriteChunkBytes(iff, b.data(), int32_t(b.size())); }
};

TEST(PushChunk, NestsChunksAndPatchesTheirLengths) {
    ScratchDir dir;
    WriteHandle w(dir.file("w.iff"));
    ASSERT_NE(w.iff, nullptr);
    // A container is pushed with its type and its identifier, a plain chunk with 0 for the type.
    // Each push needs its own PopChunk, innermost first.
    ASSERT_EQ(vellum::PushChunk(w.iff, id4("TEST"), id4("FORM")), 0);
    ASSERT_EQ(vellum::PushChunk(w.iff, 0, id4("ODD1")), 0);
    // Three bytes, an odd length: the writer has to add a pad byte that the chunk's length does
    // not count.
    ASSERT_EQ(w.write({1, 2, 3}), 3);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    ASSERT_EQ(vellum::PushChunk(w.iff, 0, id4("TWO2")), 0);
    ASSERT_EQ(w.write({4, 5}), 2);
    // Writing nothing is no error, and the writes around it must join into one chunk of four
    // bytes.
    ASSERT_EQ(w.write({}), 0);
    ASSERT_EQ(w.write({6, 7}), 2);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    ASSERT_EQ(vellum::PushChunk(w.iff, id4("INNR"), id4("FORM")), 0);
    ASSERT_EQ(vellum::PushChunk(w.iff, 0, id4("DEEP")), 0);
    ASSERT_EQ(w.write({9}), 1);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    const Bytes written = w.close();
    const Bytes inner = form("INNR", {chunk("DEEP", {9})});
    EXPECT_EQ(written, form("TEST", {chunk("ODD1", {1, 2, 3}), chunk("TWO2", {4, 5, 6, 7}), inner}));

    OpenedImage image(w.path.c_str());
    ASSERT_TRUE(image);
    // The offsets follow from the layout: 12 bytes of FORM header, then ODD1 with 8 + 3 + 1 pad =
    // 12, so TWO2 is at 24. It takes 8 + 4 = 12 more, which puts the inner FORM at 36 and DEEP 12
    // bytes into that.
    EXPECT_EQ(vellum::FindChunk(image.get(), id4("TWO2")), image.get() + 24);
    uint8_t *nested = static_cast<uint8_t *>(vellum::FindChunk(image.get(), id4("FORM")));
    ASSERT_EQ(nested, image.get() + 36);
    EXPECT_EQ(vellum::FindChunk(nested, id4("DEEP")), nested + 12);
}

TEST(PushChunk, WritesListsAndCatalogues) {
    ScratchDir dir;
    WriteHandle w(dir.file("l.iff"));
    // Takes null for the type of a plain chunk, which PushChunk expects as 0.
    const auto push = [&](const char *type, const char *id) {
        return vellum::PushChunk(w.iff, type ? id4(type) : 0, id4(id));
    };
    ASSERT_EQ(push("ILBM", "LIST"), 0);
    // The PROP holds a CMAP and is closed before the CAT is opened, so both end up side by side in
    // the LIST.
    ASSERT_EQ(push("ILBM", "PROP"), 0);
    ASSERT_EQ(push(nullptr, "CMAP"), 0);
    ASSERT_EQ(w.write({1, 2, 3}), 3);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    // Four spaces are a valid type for a CAT, unlike an identifier that merely begins with a
    // space.
    ASSERT_EQ(push("    ", "CAT "), 0);
    ASSERT_EQ(push("ILBM", "FORM"), 0);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    ASSERT_EQ(vellum::PopChunk(w.iff), 0);
    Bytes prop = form("ILBM", {chunk("CMAP", {1, 2, 3})});
    // LIST, CAT and PROP have the layout of a FORM (identifier, length, type), so the expected
    // bytes are built as FORMs and only the first four are replaced.
    std::copy_n("PROP", 4, prop.begin());
    Bytes cat = form("    ", {form("ILBM", {})});
    std::copy_n("CAT ", 4, cat.begin());
    Bytes list = form("ILBM", {prop, cat});
    std::copy_n("LIST", 4, list.begin());
    EXPECT_EQ(w.close(), list);
}

TEST(PushChunk, RefusesWhatTheIffRulesForbid) {
    ScratchDir dir;
    using Step = std::function<int32_t(void *)>;
    // Makes a step to be run later on a handle. The lambda copies the two pointers, not the text,
    // so they have to be string literals or live as long as the step.
    const auto push = [](const char *type, const char *id) {
        return Step([=](void *iff) { return vellum::PushChunk(iff, type ? id4(type) : 0, id4(id)); });
    };
    const Step pop = [](void *iff) { return vellum::PopChunk(iff); };
    const Step write = [](void *iff) {
        const uint8_t b[2] = {1, 2};
        // Brings WriteChunkBytes into line with the other steps: 0 for success, else the error
        // value as a positive number. After a refusal the call is made once more to fetch the
        // value, and it must be refused the same way.
        return vellum::WriteChunkBytes(iff, b, 2) == 2 ? 0 : -vellum::WriteChunkBytes(iff, b, 2);
    };
    std::vector<Step> deep;
    // Sixteen nested FORMs must all be accepted; the case for seventeen levels then tries one
    // more.
    for (int i = 0; i < 16; ++i) deep.push_back(push("DEEP", "FORM"));
    const struct {
        const char *what;
        std::vector<Step> before;
        Step step;
        int32_t expected;
    } cases[] = {
        {"pop with nothing open", {}, pop, vellum::kIffNesting},
        {"bytes with nothing open", {}, write, vellum::kIffNesting},
        {"bytes straight into a FORM", {push("TEST", "FORM")}, write, vellum::kIffNesting},
        {"a plain chunk at the top", {}, push(nullptr, "BODY"), vellum::kIffNesting},
        {"PROP at the top", {}, push("ILBM", "PROP"), vellum::kIffNesting},
        {"a plain chunk in a LIST", {push("ILBM", "LIST")}, push(nullptr, "BODY"), vellum::kIffNesting},
        {"a plain chunk in a CAT", {push("ILBM", "CAT ")}, push(nullptr, "BODY"), vellum::kIffNesting},
        {"PROP in a FORM", {push("ILBM", "FORM")}, push("ILBM", "PROP"), vellum::kIffNesting},
        {"a chunk inside a plain chunk",
         {push("TEST", "FORM"), push(nullptr, "BODY")},
         push(nullptr, "BODY"),
         vellum::kIffNesting},
        {"seventeen levels", deep, push("DEEP", "FORM"), vellum::kIffNesting},
        {"a FORM without a type", {}, push(nullptr, "FORM"), vellum::kIffBadArgument},
        {"a plain chunk with a type", {push("TEST", "FORM")}, push("TYPE", "BODY"), vellum::kIffBadArgument},
        {"an identifier with a control character",
         {push("TEST", "FORM")},
         push(nullptr, "B\x01"
                       "DY"),
         vellum::kIffBadArgument},
        {"an identifier starting with a space", {push("TEST", "FORM")}, push(nullptr, " ODY"), vellum::kIffBadArgument},
        {"a form type with a control character",
         {},
         push("\x7F"
              "EST",
              "FORM"),
         vellum::kIffBadArgument},
    };
    for (const auto &c : cases) {
        // A new writer for each case, so neither open chunks nor an earlier refusal carry over.
        WriteHandle w(dir.file("r.iff"));
        ASSERT_NE(w.iff, nullptr);
        // The preparation has to succeed, or the expected error might come from the wrong step.
        for (const Step &s : c.before) ASSERT_EQ(s(w.iff), 0) << c.what;
        EXPECT_EQ(c.step(w.iff), c.expected) << c.what;
        EXPECT_EQ(vellum::IFFError(), c.expected) << c.what;
    }
    WriteHandle w(dir.file("r.iff"));
    ASSERT_EQ(vellum::PushChunk(w.iff, id4("TEST"), id4("FORM")), 0);
    ASSERT_EQ(vellum::PushChunk(w.iff, 0, id4("BODY")), 0);
    const uint8_t b[1] = {0};
    // A negative length and a null pointer with a length above 0 are refused with a negated error
    // value, since a positive result is a byte count.
    EXPECT_EQ(vellum::WriteChunkBytes(w.iff, b, -1), -vellum::kIffBadArgument);
    EXPECT_EQ(vellum::WriteChunkBytes(w.iff, nullptr, 1), -vellum::kIffBadArgument);
    EXPECT_EQ(vellum::WriteChunkBytes(w.iff, b, 1), 1) << "the handle still works after a refusal";
}

TEST(PushChunk, UnknownHandlesAreRefused) {
    // A valid address that OpenIFF never returned.
    int notHandle = 0;
    EXPECT_EQ(vellum::PushChunk(&notHandle, id4("TEST"), id4("FORM")), vellum::kIffBadHandle);
    EXPECT_EQ(vellum::PopChunk(&notHandle), vellum::kIffBadHandle);
    EXPECT_EQ(vellum::WriteChunkBytes(&notHandle, "x", 1), -vellum::kIffBadHandle);
    ServedFile f("p.iff", ilbm(randomPicture(16, 2, 1, 1)));
    // Opened for reading, so the core knows this pointer, but not as a writer.
    OpenedImage image(f.name());
    EXPECT_EQ(vellum::PushChunk(image.get(), id4("TEST"), id4("FORM")), vellum::kIffBadHandle) << "a read image";
}

TEST(CloseIFF, FinishesWhatIsStillOpen) {
    ScratchDir dir;
    WriteHandle w(dir.file("c.iff"));
    ASSERT_EQ(vellum::PushChunk(w.iff, id4("TEST"), id4("FORM")), 0);
    ASSERT_EQ(vellum::PushChunk(w.iff, 0, id4("BODY")), 0);
    ASSERT_EQ(w.write({1, 2, 3}), 3);
    // No PopChunk was called: CloseIFF itself has to add the pad byte behind the three bytes and
    // fill in the lengths of both the BODY and the FORM.
    EXPECT_EQ(w.close(), form("TEST", {chunk("BODY", {1, 2, 3})}));
    EXPECT_EQ(vellum::IFFError(), 0);
    EXPECT_EQ(vellum::hosted::openFiles(), 0u);
}

// A handle closed before it took a chunk (none asked for, or each refused) writes no empty file
// over an older one: the older file stays byte for byte, and nothing else is left beside it.
TEST(CloseIFF, AHandleThatTookNoChunkLeavesTheOlderFile) {
    ScratchDir dir;
    const std::string path = dir.file("keep.iff");
    const Bytes older = form("TEST", {chunk("DATA", {9, 8, 7})});
    writeFile(path, older);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "a refused chunk" : "no chunk");
        // Opening for writing must not empty the older file, which is still needed if nothing gets
        // written.
        void *iff = vellum::OpenIFF(path.c_str(), 1);
        ASSERT_NE(iff, nullptr) << vellum::IFFError();
        if (refused) { // a plain chunk outside any FORM
            EXPECT_NE(vellum::PushChunk(iff, 0, id4("BODY")), 0);
        }
        vellum::CloseIFF(iff);
        EXPECT_EQ(readFile(path), older);
        // The empty braces make a default directory_iterator, which is the end of any listing, so
        // this counts the folder's entries.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        EXPECT_EQ(vellum::hosted::openFiles(), 0u);
    }
}

// The three ways of writing a file, each answering with IFFError() once it is over (0: saved).
struct Saver {
    const char *name;
    // The source may be left unused, as the chunk writer does.
    std::function<int32_t(const char *path, Source &s)> save;
};

const Saver kSavers[] = {
    {"SaveBitMap",
     [](const char *path, Source &s) {
         // SaveBitMap and SaveClip return 1 when the file is saved; here that becomes 0, so all
         // three savers answer alike.
         return vellum::SaveBitMap(path, s.bitmap.record(), s.table.data(), 1) ? 0 : vellum::IFFError();
     }},
    {"SaveClip",
     [](const char *path, Source &s) {
         return vellum::SaveClip(path, s.bitmap.record(), s.table.data(), 0, 3, 1, 20, 5) ? 0 : vellum::IFFError();
     }},
    {"the chunk writer",
     [](const char *path, Source &) {
         // The results of the calls in between are not looked at. Whatever goes wrong on the way
         // has to be still readable from IFFError() after CloseIFF, just as a clean close leaves
         // it at 0.
         void *iff = vellum::OpenIFF(path, 1);
         if (!iff) return vellum::IFFError();
         const uint8_t bytes[3] = {1, 2, 3};
         vellum::PushChunk(iff, id4("TEST"), id4("FORM"));
         vellum::PushChunk(iff, 0, id4("DATA"));
         vellum::WriteChunkBytes(iff, bytes, 3);
         vellum::PopChunk(iff);
         vellum::PopChunk(iff);
         vellum::CloseIFF(iff);
         return vellum::IFFError();
     }},
};

// Each way a save can fail on the file system (support/save_failures.h), for each way of
// writing: the error value, the older file byte for byte as it was, nothing else left in the
// folder, no memory or file left held.
TEST(Saves, AFailureLeavesTheOlderFileAsItWas) {
    for (const Saver &saver : kSavers) {
        for (const SaveFailure &failure : kSaveFailures) {
            SCOPED_TRACE(std::string(saver.name) + ", " + failure.what);
            // A folder of its own for each pair, so that what one failure leaves behind cannot
            // hide or cause another.
            ScratchDir dir;
            SaveScene scene(dir.file("saves"), failure);
            Source s(4, 8, 3, 5);
            // Counted once the source and the scene stand, so any difference afterwards comes from
            // the save.
            const size_t blocks = liveBlocks();
            scene.check(saver.save(scene.target().c_str(), s));
            EXPECT_EQ(liveBlocks(), blocks);
            EXPECT_EQ(vellum::hosted::openFiles(), 0u);
        }
    }
}

// The new file takes the older one's place with the older one's permissions; a name that is a
// symbolic link gets its file replaced, and stays a link.
TEST(Saves, ReplaceTheFileTheNameLeadsTo) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("real"));
    // The link is in another folder than the file it leads to, so a save that worked beside the
    // link instead of the file would be seen.
    const std::string real = dir.file("real/picture.iff"), link = dir.file("picture.iff");
    writeFile(real, {'o', 'l', 'd'});
    // An unusual mode: a newly created file would hardly get it by itself, so finding it
    // afterwards means that it was carried over.
    ASSERT_EQ(chmod(real.c_str(), 0604), 0);
    std::filesystem::create_symlink(real, link);
    for (const Saver &saver : kSavers) {
        SCOPED_TRACE(saver.name);
        Source s(4, 8, 3, 5);
        ASSERT_EQ(saver.save(link.c_str(), s), 0);
        // Renaming a new file onto the link would have turned the link into an ordinary file and
        // left the real one old.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), real);
        const Bytes saved = readFile(real);
        ASSERT_GE(saved.size(), 12u);
        // The savers write different contents; the FORM at the start is what they share, and it is
        // enough to tell the new file from the old bytes.
        EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 4, "FORM"));
        struct stat info;
        ASSERT_EQ(stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0604u);
        // The folder of the real file must not keep a temporary either.
        EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"picture.iff"});
    }
    // A link that leads nowhere names nothing the save may make.
    const std::string dangling = dir.file("dangling.iff");
    // Even the folder named by the link does not exist, so there is no place for a new file.
    std::filesystem::create_symlink(dir.file("nowhere/picture.iff"), dangling);
    Source s(4, 8, 3, 5);
    EXPECT_EQ(kSavers[0].save(dangling.c_str(), s), vellum::kIffNoFile);
}

TEST(OpenIFF, HoldsAtMostEightWriters) {
    ScratchDir dir;
    const size_t blocks = liveBlocks();
    std::vector<void *> writers;
    for (int i = 0; i < 8; ++i) {
        std::string name = "w";
        name += std::to_string(i);
        writers.push_back(vellum::OpenIFF(dir.file(name).c_str(), 1));
        ASSERT_NE(writers.back(), nullptr);
    }
    // The ninth writer is refused while the eight stay open, with an error value of its own.
    EXPECT_EQ(vellum::OpenIFF(dir.file("w8").c_str(), 1), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffTooMany);
    // A save asks for no handle: it works with all eight taken.
    Source s(2, 3, 2, 1);
    EXPECT_EQ(vellum::SaveBitMap(dir.file("saved.iff").c_str(), s.bitmap.record(), s.table.data(), 1), 1)
        << vellum::IFFError();
    EXPECT_EQ(vellum::SaveClip(dir.file("clip.iff").c_str(), s.bitmap.record(), s.table.data(), 0, 0, 0, 8, 2), 1)
        << vellum::IFFError();
    // None of these took a chunk, and closing them must still give back their memory.
    for (void *w : writers) vellum::CloseIFF(w);
    EXPECT_EQ(liveBlocks(), blocks);
    // Tried after the others are closed, so the refusal is down to the missing folder and not to
    // the limit of eight.
    EXPECT_EQ(vellum::OpenIFF(dir.file("no/such/dir").c_str(), 1), nullptr);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffNoFile);
}

} // namespace
