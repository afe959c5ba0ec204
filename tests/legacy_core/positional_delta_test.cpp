// ModifyFrame with the deltas that name each place they change (operations 2, 3, 4, J, d, e and
// l): a few bytes of DLTA each, worked out by hand from the operations' layouts, and the planes
// expected after them. Ops 2 and 4 have no other reader to compare with; for the others these
// pin down the details (cursor rule, row counting, spills) that the ffmpeg comparisons only
// sample.
#include <gtest/gtest.h>

#include "errors.h"
#include "guarded_bitmap.h"
#include "harness.h"
#include "vellum_core.h"

#include <string>

namespace {

// A table of `count` pointers, the first ones given, the rest 0.
Bytes pointers(uint32_t count, std::initializer_list<uint32_t> first) {
    Bytes out = longs(first);
    out.resize(4 * count, 0);
    return out;
}

// Hex digits, spaces ignored.
Bytes hex(const std::string &text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

struct Case {
    const char *name;
    uint32_t operation, bits;
    uint32_t width, height, depth;
    uint8_t background; // every byte of the bitmap before the frame
    Bytes dlta;
    std::vector<std::string> planes; // expected, row after row (ignored when the frame fails)
    int32_t error = vellum::kIffOk;
};

std::vector<Case> cases() {
    const uint32_t kVertical = 0x10, kLongItems = 0x01, kXor = 0x02, kOneList = 0x04, kLongEntries = 0x20;
    return {
        // Operation 3, 32 x 3: a plane of 6 words. Word 0 alone, word 2, then a run of two from
        // the cursor on: words 3 and 4.
        {"3: offsets and a run",
         3,
         0,
         32,
         3,
         1,
         0x00,
         concat({pointers(8, {32}), words({0, 0xAABB, 2, 0xCCDD, 0xFFFE, 2, 0xEEFF, 0x1122, 0xFFFF})}),
         {"AABB0000 CCDDEEFF 11220000"}},
        // A run of -(offset + 2) = 1 skipped word, and a second plane left alone.
        {"3: a run after a gap, one plane unchanged",
         3,
         0,
         32,
         2,
         2,
         0x55,
         concat({pointers(8, {32}), words({1, 0x1111, 0xFFFD, 1, 0x2222, 0xFFFF})}),
         {"55551111 55552222", "55555555 55555555"}},
        {"3: a word past the plane",
         3,
         0,
         32,
         1,
         1,
         0,
         concat({pointers(8, {32}), words({2, 0x1111, 0xFFFF})}),
         {},
         vellum::kIffDeltaPastPicture},
        // Operation 2, 48 x 2: rows of 6 bytes, so long 1 runs from row 0 into row 1.
        {"2: a long across the end of a row",
         2,
         0,
         48,
         2,
         1,
         0x00,
         concat({pointers(8, {32}), words({1}), longs({0x11223344}), words({0xFFFF})}),
         {"000000001122 334400000000"}},
        {"2: a long alone, then a run of two",
         2,
         0,
         48,
         2,
         1,
         0x00,
         concat({pointers(8, {32}), words({0}), longs({0xA1A2A3A4}), words({0xFFFE, 2}),
                 longs({0xB1B2B3B4, 0xC1C2C3C4}), words({0xFFFF})}),
         {"A1A2A3A4B1B2 B3B4C1C2C3C4"}},
        // Operation 4, 32 x 3, pointers in words: data at byte 64 (32), entries after it.
        {"4: vertical words, a literal run and a repeat",
         4,
         kVertical,
         32,
         3,
         1,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 36}), words({0x1111, 0x2222, 0x3333, 0xAAAA}),
                 words({1, 3, 0, 0xFFFE, 0xFFFF})}),
         {"AAAA1111 AAAA2222 00003333"}},
        {"4: horizontal words run on into the next row",
         4,
         0,
         32,
         3,
         1,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 35}), words({0x1111, 0x2222, 0x3333}), words({1, 3, 0xFFFF})}),
         {"00001111 22223333 00000000"}},
        {"4: long items, long entries, XORed",
         4,
         kLongItems | kXor | kLongEntries,
         32,
         3,
         1,
         0x0F,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 34}), longs({0xFF00FF00}), longs({2, 1, 0xFFFFFFFF})}),
         {"0F0F0F0F 0F0F0F0F F00FF00F"}},
        {"4: one list of entries for both planes",
         4,
         kVertical | kOneList,
         16,
         2,
         2,
         0x00,
         concat({pointers(16, {32, 33, 0, 0, 0, 0, 0, 0, 34}), words({0x1234, 0x5678}), words({1, 0xFFFF, 0xFFFF})}),
         {"0000 1234", "0000 5678"}},
        {"4: a vertical run past the last row",
         4,
         kVertical,
         16,
         2,
         1,
         0,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 33}), words({0x1111}), words({0, 0xFFFD, 0xFFFF})}),
         {},
         vellum::kIffDeltaPastPicture},
        // Operation l, 32 x 3 (packed rows of 4 bytes): pointers in words.
        {"l: vertical words and a repeat",
         'l',
         0,
         32,
         3,
         1,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 35}), words({0x1111, 0x2222, 0xAAAA}),
                 words({1, 2, 2, 0xFFFE, 0xFFFF})}),
         {"00001111 AAAA2222 AAAA0000"}},
        {"l: bit 0 steps along the row",
         'l',
         1,
         32,
         3,
         1,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 34}), words({0x1111, 0x2222}), words({1, 2, 0xFFFF})}),
         {"00001111 22220000 00000000"}},
        // With bit 0 the words run on from plane 0's row into plane 1's (ffmpeg shows the same).
        {"l: bit 0 runs on into the next plane's row",
         'l',
         1,
         32,
         2,
         2,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 34}), words({0x1111, 0x2222}), words({1, 2, 0xFFFF})}),
         {"00001111 00000000", "22220000 00000000"}},
        // 40 pixels, 2 planes: packed rows of 5 bytes, rows of 6. Word 3 is row 1, byte 1, and the
        // third word straddles plane 0's padding byte and plane 1's first (as ffmpeg shows it).
        {"l: bit 0, a word across two planes' rows",
         'l',
         1,
         40,
         2,
         2,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 35}), words({0x1111, 0x2222, 0x3333}), words({3, 3, 0xFFFF})}),
         {"000000000000 001111222233", "000000000000 330000000000"}},
        // Down, with packed rows shorter than the rows: each store steps packed bytes * planes
        // (10) of the interleaved rows of 12, as ffmpeg reads it: row 0 byte 4, then row 1 byte 2.
        {"l: down steps packed rows of all planes",
         'l',
         0,
         40,
         3,
         2,
         0x00,
         concat({pointers(16, {0, 32, 0, 0, 0, 0, 0, 0, 0, 34}), words({0x1234, 0x5678}), words({2, 2, 0xFFFF})}),
         {"000000000000 000000000000 000000000000", "000000001234 000056780000 000000000000"}},
        // 8 pixels, 2 planes: a step of 2 bytes lands on plane 1's row; with 1 plane the step of
        // 1 byte is less than a word and only the first word lands (ffmpeg's reading).
        {"l: down on 8 pixels, 2 planes",
         'l',
         0,
         8,
         3,
         2,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 33}), words({0xC3C3}), words({0, 0xFFFE, 0xFFFF})}),
         {"C3C3 0000 0000", "C3C3 0000 0000"}},
        {"l: down on 8 pixels, 1 plane",
         'l',
         0,
         8,
         3,
         1,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 34}), words({0xAAAA, 0xBBBB}), words({0, 2, 0xFFFF})}),
         {"AAAA 0000 0000"}},
        // 8 pixels: packed rows of 1 byte, so word offset 1 (byte 2) is row 2.
        {"l: offsets count packed rows",
         'l',
         0,
         8,
         3,
         1,
         0x00,
         concat({pointers(16, {32, 0, 0, 0, 0, 0, 0, 0, 33}), words({0xABCD}), words({1, 1, 0xFFFF})}),
         {"0000 0000 ABCD"}},
        // Operation d, 48 x 2 x 2: one pointer per plane; plane 0 gets two longs down column 0,
        // then a long at byte 4 that runs on into plane 1's row.
        {"d: a literal run, and a long into the next plane's row",
         'd',
         0,
         48,
         2,
         2,
         0x00,
         concat({pointers(2, {8}), longs({2, 0xFFFFFFFE, 0, 0x11223344, 0x55667788, 1, 4, 0xAABBCCDD})}),
         {"11223344AABB 556677880000", "CCDD00000000 000000000000"}},
        // 40 pixels: packed rows of 5 bytes, so offset 7 is row 1, byte 2.
        {"e: a repeated word, offsets in packed rows",
         'e',
         0,
         40,
         3,
         1,
         0x00,
         concat({pointers(1, {4}), words({2, 2}), longs({7}), words({0x1234, 0xFFFF}), longs({0}), words({0x5678})}),
         {"567800000000 000012340000 000012340000"}},
        {"e: a run past the last row",
         'e',
         0,
         16,
         2,
         1,
         0,
         concat({pointers(1, {4}), words({1, 3}), longs({0}), words({1})}),
         {},
         vellum::kIffDeltaPastPicture},
        {"d with bit 6", 'd', 0x40, 16, 2, 1, 0, concat({pointers(1, {0})}), {}, vellum::kIffUnknownDelta},
        // J, 16 x 3 x 2, narrower than 320: offsets count rows of 40 bytes, 19 bytes in. A wall
        // of 2 rows at row 1, byte 1; then a pile XORing 2 bytes a plane into row 0.
        {"J: a wall and an XORed pile, centred offsets",
         'J',
         0,
         16,
         3,
         2,
         0x00,
         concat({words({1, 0, 2, 1, 40 + 1 + 19}), hex("11223344"), words({2, 1, 1, 2, 1, 19}), hex("F00FFF00"),
                 words({0})}),
         {"F00F 0011 0033", "FF00 0022 0044"}},
        // 336 pixels: offsets count packed rows of 42 bytes; one byte and its pad byte.
        {"J: a wall on a wide picture, padded",
         'J',
         0,
         336,
         2,
         1,
         0x00,
         concat({words({1, 0, 1, 1, 42 + 41}), hex("7700"), words({0})}),
         {std::string(84, '0') + std::string(82, '0') + "77"}},
        {"J: ends with the data",
         'J',
         0,
         336,
         1,
         1,
         0x00,
         concat({words({1, 0, 1, 1, 3}), hex("7700")}),
         {std::string(6, '0') + "77" + std::string(76, '0')}},
        {"J: a wall past the last row",
         'J',
         0,
         16,
         2,
         1,
         0,
         concat({words({1, 0, 2, 1, 40 + 19}), hex("1122"), words({0})}),
         {},
         vellum::kIffDeltaPastPicture},
    };
}

TEST(PositionalDeltas, MakeTheHandWorkedPlanes) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Indexed first = randomPicture(c.width, c.height, c.depth, 5);
        IlbmOptions options;
        options.extraChunks.push_back(chunk("ANHD", anhd(0, 0)));
        ServedFile f("a.anim",
                     form("ANIM", {ilbm(first, options),
                                   form("ILBM", {chunk("ANHD", anhd(c.operation, c.bits)), chunk("DLTA", c.dlta)})}));
        OpenedImage image(f.name());
        ASSERT_TRUE(image);
        void *second = vellum::FindChunk(image.get() + 12, 0);
        ASSERT_NE(second, nullptr);
        const uint32_t rowBytes = rowBytesOf(c.width);
        GuardedBitMap bitmap(rowBytes, c.height, c.depth);
        bitmap.fillPlanes(c.background);
        EXPECT_EQ(vellum::ModifyFrame(second, bitmap.record()), c.error ? 0 : 1);
        if (c.error) {
            EXPECT_EQ(vellum::IFFError(), c.error);
            continue;
        }
        ASSERT_EQ(c.planes.size(), c.depth);
        for (uint32_t p = 0; p < c.depth; ++p)
            EXPECT_EQ(Bytes(bitmap.plane(p), bitmap.plane(p) + rowBytes * c.height), hex(c.planes[p])) << "plane " << p;
    }
}

} // namespace
