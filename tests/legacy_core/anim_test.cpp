// ModifyFrame: ANIM frames applied with double buffering, against ffmpeg's decoding of the
// shared animation and of animations built here for every delta operation.
#include <gtest/gtest.h>

#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "support/fixtures.h"
#include "sys.h"
#include "vellum_core.h"

#include <string>

namespace {

// The pictures of a whole playback, failing the test at the first frame that fails.
std::vector<std::vector<uint8_t>> playAll(uint8_t *image, uint32_t width, uint32_t height, uint32_t depth,
                                          Playback how = {}) {
    Played played = play(image, width, height, depth, how);
    // EXPECT lets the pictures made so far still be returned; callers compare their number with
    // the one they expect before indexing. The count in the message is also the zero-based index
    // of the picture that failed.
    EXPECT_EQ(played.error, 0) << "after " << played.pictures.size() << " pictures";
    // A member of a local is not moved by a plain return, so without std::move the whole list
    // would be copied.
    return std::move(played.pictures);
}

TEST(ModifyFrame, PlaysTheSharedAnimationAsFfmpegDoes) {
    FIXTURE(path, "color-balls.anim");
    const Bytes file = readFile(path);
    ServedFile f("balls.anim", file);
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    const std::vector<Colour> palette = paletteOfFile(file, 12);
    // Playback yields palette indices and ffmpeg yields colours, so each picture goes through the
    // file's palette before the two are compared.
    const auto pictures = playAll(image.get(), 320, 256, 4);
    const auto expected = ffmpegFrames(path, 320, 256);
    ASSERT_EQ(pictures.size(), 14u);
    // Both lists are indexed by k below, so a difference in length has to stop the test here.
    ASSERT_EQ(expected.size(), pictures.size());
    for (size_t k = 0; k < pictures.size(); ++k)
        EXPECT_TRUE(colouredBy(pictures[k], 320, 256, palette) == expected[k]) << "picture " << k;
}

// Makes a repeatable run of pictures, each a changed copy of the one before, so that deltas have
// something to encode. The first is seeded from the size (64 wide and 4 deep gives 64 * 31 + 4 =
// 1988), and the later ones from their position: 1, 2, 3 and so on. A count of 0 still gives one
// picture.
std::vector<Indexed> sequence(uint32_t width, uint32_t height, uint32_t depth, size_t count) {
    std::vector<Indexed> pictures{randomPicture(width, height, depth, width * 31 + depth)};
    while (pictures.size() < count) pictures.push_back(changedPicture(pictures.back(), uint32_t(pictures.size())));
    return pictures;
}

// One way of encoding deltas; xorMode has to be given both to the maker of the file and, where the
// file is made for single buffering, to the playback.
struct Kind {
    const char *name;
    DeltaKind kind;
    bool xorMode;
};

// The leading digit is the ANIM operation: 5 works on bytes, 7 and 8 on 16-bit or 32-bit items.
// XOR is tried with operation 5 alone.
const Kind kKinds[] = {
    {"5", DeltaKind::byteVertical, false},        {"5 XOR", DeltaKind::byteVertical, true},
    {"7 short", DeltaKind::shortSeparate, false}, {"7 long", DeltaKind::longSeparate, false},
    {"8 short", DeltaKind::shortInline, false},   {"8 long", DeltaKind::longInline, false},
};

TEST(ModifyFrame, AppliesEveryOperationAsFfmpegDoes) {
    ScratchDir dir;
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        const auto pictures = sequence(64, 40, 4, 6);
        // ffmpeg applies XOR deltas to the picture before, so those are made and played so.
        const Bytes file = anim(pictures, k.kind, k.xorMode, k.xorMode ? 1 : 2);
        // Written to disk because ffmpeg reads the file by path; the same file is then opened for
        // our own playback.
        writeFile(dir.file("a.anim"), file);
        OpenedImage image(dir.file("a.anim").c_str());
        ASSERT_TRUE(image);
        Playback how;
        // Has to agree with the interval the file was made with. At interval 2, with two bitmaps,
        // the delta for the third picture is applied to the bitmap that still holds the first; at
        // interval 1 a single bitmap always holds the picture just before.
        how.singleBuffer = k.xorMode;
        const auto ours = playAll(image.get(), 64, 40, 4, how);
        ASSERT_EQ(ours.size(), pictures.size());
        const auto theirs = ffmpegFrames(dir.file("a.anim"), 64, 40);
        ASSERT_EQ(theirs.size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            // Checked twice: the indices against the pictures the file was made from, then the
            // colours against ffmpeg. The first check also catches a wrong index whose palette
            // colour happens to be the same.
            EXPECT_EQ(ours[i], pictures[i].pixels) << "picture " << i;
            EXPECT_TRUE(colouredBy(ours[i], 64, 40, pictures[0].palette) == theirs[i]) << "ffmpeg, picture " << i;
        }
    }
}

TEST(ModifyFrame, HandlesRowsThatEndInAHalfColumnAsFfmpegDoes) {
    // At 8 and 80 pixels rows are 4n + 2 bytes: 32-bit columns leave a 16-bit one.
    ScratchDir dir;
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        // 8 pixels make a 2-byte row, which has no full 32-bit column, only the half one; 80
        // pixels make 10 bytes, two full columns and a half one.
        for (uint32_t width : {8u, 80u}) {
            const auto pictures = sequence(width, 17, 3, 5);
            writeFile(dir.file("a.anim"), anim(pictures, k.kind, k.xorMode, k.xorMode ? 1 : 2));
            OpenedImage image(dir.file("a.anim").c_str());
            ASSERT_TRUE(image);
            Playback how;
            how.singleBuffer = k.xorMode;
            const auto ours = playAll(image.get(), width, 17, 3, how);
            ASSERT_EQ(ours.size(), pictures.size()) << width;
            const auto theirs = ffmpegFrames(dir.file("a.anim"), width, 17);
            ASSERT_EQ(theirs.size(), pictures.size()) << width;
            for (size_t i = 0; i < pictures.size(); ++i) {
                EXPECT_EQ(ours[i], pictures[i].pixels) << width << " picture " << i;
                EXPECT_TRUE(colouredBy(ours[i], width, 17, pictures[0].palette) == theirs[i])
                    << width << " ffmpeg, picture " << i;
            }
        }
    }
}

TEST(ModifyFrame, ClipsToASmallerBitmap) {
    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        const auto pictures = sequence(64, 30, 4, 5);
        // ffmpeg takes no part here, so the XOR file too is made and played with the default
        // interval and buffering.
        ServedFile f("a.anim", anim(pictures, k.kind, k.xorMode));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        // 3 bytes (24 pixels) of each row, 11 rows, the four planes.
        Playback how;
        // An odd width cuts through a column: with 16-bit items the second column keeps only its
        // first byte, and with 32-bit items the first column loses its last byte.
        how.bytesPerRow = 3;
        how.rows = 11;
        const auto ours = playAll(image.get(), 64, 30, 4, how);
        ASSERT_EQ(ours.size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            std::vector<uint8_t> expected;
            // The expected picture is the top left corner of the full one, row by row: 11 * 24 =
            // 264 indices.
            for (uint32_t y = 0; y < 11; ++y)
                for (uint32_t x = 0; x < 24; ++x) expected.push_back(pictures[i].at(x, y));
            EXPECT_EQ(ours[i], expected) << "picture " << i;
        }
    }
}

TEST(ModifyFrame, TakesAWholeBodyForOperationZero) {
    const auto pictures = sequence(40, 9, 3, 3);
    IlbmOptions first;
    // The first frame is packed, and the second frame's BODY relies on that. The third holds plain
    // rows and says so in its own BMHD; read with the first frame's header, they would be unpacked
    // as ByteRun1.
    first.extraChunks.push_back(chunk("ANHD", anhd(0, 0)));
    // The second frame has no BMHD (the first frame's serves), the third one of its own.
    const Bytes file = form("ANIM", {ilbm(pictures[0], first),
                                     form("ILBM", {chunk("ANHD", anhd(0, 0)), chunk("BODY", body(pictures[1], true))}),
                                     form("ILBM", {chunk("BMHD", bmhd(40, 9, 3, 0, 0)), chunk("ANHD", anhd(0, 0)),
                                                   chunk("BODY", body(pictures[2], false))})});
    ServedFile f("a.anim", file);
    OpenedImage image(f.name());
    ASSERT_TRUE(image);
    const auto ours = playAll(image.get(), 40, 9, 3);
    ASSERT_EQ(ours.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ours[i], pictures[i].pixels) << i;
}

// An operation-0 frame is a whole picture of any form DecodePic takes, read as that form: the
// planes bit for bit as the format lays them out (those the picture lacks cleared). Every other
// form type, and each form's own refusals, fail the frame and leave the bitmap as it was.
TEST(ModifyFrame, DecodesAWholeFrameOfEveryPictureForm) {
    // 37 pixels do not fill a whole number of bytes or words, so row padding is exercised too.
    // Different seeds keep the first frame's picture from passing for the second's.
    const Indexed first = randomPicture(37, 5, 3, 11), next = randomPicture(37, 5, 3, 12);
    IlbmOptions firstFrame; // packed, so an ACBM frame needs a BMHD of its own
    firstFrame.extraChunks.push_back(chunk("ANHD", anhd(0, 0)));
    const Bytes header = chunk("ANHD", anhd(0, 0));
    // A frame header for cases whose masking or compression differs from the first frame's;
    // without one the first frame's BMHD applies.
    auto own = [](uint32_t masking, uint32_t compression) {
        return chunk("BMHD", bmhd(37, 5, 3, masking, compression));
    };
    Bytes shortAbit = contiguousPlanes(next);
    // One byte fewer than the planes need, enough for the frame to be refused.
    shortAbit.pop_back();
    const struct {
        const char *name;
        Bytes frame;
        int32_t error;
    } cases[] = {
        {"PBM, ByteRun1, the first frame's BMHD", form("PBM ", {header, chunk("BODY", chunkyBody(next, true))}), 0},
        {"PBM, uncompressed", form("PBM ", {own(0, 0), header, chunk("BODY", chunkyBody(next, false))}), 0},
        {"ACBM", form("ACBM", {own(0, 0), header, chunk("ABIT", contiguousPlanes(next))}), 0},
        {"ILBM", form("ILBM", {header, chunk("BODY", body(next, true))}), 0},
        {"RGBN", form("RGBN", {own(0, 0), header, chunk("BODY", body(next, false))}), vellum::kIffNotPicture},
        {"RGB8", form("RGB8", {header, chunk("BODY", body(next, true))}), vellum::kIffNotPicture},
        {"PBM with a mask plane", form("PBM ", {own(1, 0), header, chunk("BODY", chunkyBody(next, false))}),
         vellum::kIffBadBmhd},
        {"packed ACBM", form("ACBM", {header, chunk("ABIT", contiguousPlanes(next))}), vellum::kIffBadBmhd},
        {"ACBM without ABIT", form("ACBM", {own(0, 0), header, chunk("BODY", contiguousPlanes(next))}),
         vellum::kIffNoBody},
        {"ACBM with a short ABIT", form("ACBM", {own(0, 0), header, chunk("ABIT", shortAbit)}),
         vellum::kIffBadByteRun1},
    };
    const uint32_t rowBytes = rowBytesOf(37);
    const std::vector<Bytes> planes = toPlanes(next);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServedFile f("a.anim", form("ANIM", {ilbm(first, firstFrame), c.frame}));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        // The outer FORM's id, size and type take 4 + 4 + 4 = 12 bytes, so the search starts at
        // the first frame's FORM; an id of 0 gives the chunk after it, which is the frame under
        // test.
        void *second = vellum::FindChunk(image.get() + 12, 0);
        ASSERT_NE(second, nullptr);
        // Eight planes for a picture of three, so that planes 3 to 7 show whether the ones the
        // picture lacks are cleared.
        GuardedBitMap bitmap(rowBytes, 5, 8);
        // A pattern that is neither zero nor picture data, so an untouched plane can be told from
        // a cleared one.
        bitmap.fillPlanes(0xA5);
        vellum::OpenIFF(nullptr, 2); // an error value of its own first
        EXPECT_EQ(vellum::ModifyFrame(second, bitmap.record()), c.error ? 0 : 1);
        // Success leaves the error value as it was, here kIffBadMode from the OpenIFF call above;
        // a refusal replaces it with its own.
        EXPECT_EQ(vellum::IFFError(), c.error ? c.error : vellum::kIffBadMode);
        for (uint32_t p = 0; p < 8; ++p) {
            // Three outcomes: after a refusal every plane still holds the fill; after success
            // planes 0 to 2 hold the picture and planes 3 to 7 are zero.
            const Bytes expected = c.error ? Bytes(rowBytes * 5, 0xA5) : p < 3 ? planes[p] : Bytes(rowBytes * 5, 0);
            EXPECT_EQ(Bytes(bitmap.plane(p), bitmap.plane(p) + rowBytes * 5), expected) << "plane " << p;
        }
    }
}

TEST(ModifyFrame, RefusesOperationsItDoesNotKnow) {
    const auto pictures = sequence(16, 4, 1, 2);
    // Each frame has both its ANHD and a DLTA, and the error expected is the one for the operation
    // number, not one for a missing chunk.
    for (uint32_t operation : {1u, 6u, 9u, 75u, 99u, 102u, 107u, 255u}) {
        const Bytes file = form("ANIM", {ilbm(pictures[0]), form("ILBM", {chunk("ANHD", anhd(operation, 0)),
                                                                          chunk("DLTA", Bytes(64, 0))})});
        ServedFile f("a.anim", file);
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        GuardedBitMap bitmap(2, 4, 1);
        void *second = vellum::FindChunk(image.get() + 12, 0);
        EXPECT_EQ(vellum::ModifyFrame(second, bitmap.record()), 0) << operation;
        EXPECT_EQ(vellum::IFFError(), vellum::kIffUnknownDelta) << operation;
    }
}

} // namespace

// The column services the deltas store through: item i at to + i * stride, rows in order.
TEST(SysColumns, StoreOrXorItemsDownAColumn) {
    // One call and the bytes around it. stride and width are in bytes and count is in items:
    // "words" has stride 5, count 3 and width 2, so its pairs land at offsets 0, 5 and 10. The
    // dots that remain in after show that the gaps were not written.
    struct Case {
        const char *name;
        bool fill, xorInto;
        const char *before, *items;
        // A stride of 0 puts all rows on one spot, where the last one stored, z, has to win; a
        // count of 0 has to leave the destination alone.
        uint32_t stride, count, width;
        const char *after;
    } cases[] = {
        {"bytes", false, false, "................", "abcd", 4, 4, 1, "a...b...c...d..."},
        {"words", false, false, "................", "abcdef", 5, 3, 2, "ab...cd...ef...."},
        {"longs filled", true, false, "................", "wxyz", 6, 2, 4, "wxyz..wxyz......"},
        {"bytes XORed", false, true, "      ", "ABC", 2, 3, 1, "a b c "},
        {"words filled XORed", true, true, "ABCDEFGH", "  ", 4, 2, 2, "abCDefGH"},
        {"rows over each other, in order", false, false, "....", "xyz", 0, 3, 1, "z..."},
        {"nothing", true, false, "....", "x", 1, 0, 1, "...."},
    };
    for (const Case &c : cases) {
        // A writable copy, since before points at a string literal.
        std::string dest = c.before;
        uint8_t *to = reinterpret_cast<uint8_t *>(dest.data());
        const uint8_t *items = reinterpret_cast<const uint8_t *>(c.items);
        // fillColumn repeats one item of width bytes, while copyColumn reads count items in turn.
        // XOR with a space (0x20) flips the case of a letter: 'A' is 0x41 and becomes 0x61, 'a',
        // so filling two spaces at offsets 0 and 4 turns ABCDEFGH into abCDefGH.
        if (c.fill) vellum::sys::fillColumn(to, c.stride, items, c.count, c.width, c.xorInto);
        else vellum::sys::copyColumn(to, c.stride, items, c.count, c.width, c.xorInto);
        EXPECT_EQ(dest, c.after) << c.name;
    }
}
