// The raw chunk builder and ByteRun1 packing, checked against the IFF framing rules and the
// test side's ByteRun1 unpacker (tests/support), written from the format.
#include <gtest/gtest.h>

#include <random>

#include "support/byterun1.h"
#include "tests/tools/support.h"
#include "tools/iffwrite/byterun1.h"
#include "tools/iffwrite/iff_builder.h"

namespace {

using namespace testing_tools;
using iffwrite::fourcc;
using iffwrite::IffBuilder;

// Compares the bytes the builder produces with streams written out by hand, then packs rows with
// ByteRun1 and unpacks them with a separate decoder. The builder is used as a stack: beginForm,
// beginGroup and beginChunk open a level, end closes the innermost, and take closes what is still
// open and hands over the bytes.
TEST(IffBuilder, NestedLengthsCountPadsOfInnerChunks) {
    IffBuilder iff;
    iff.beginForm(fourcc("TEST"));
    iff.beginChunk(fourcc("ODD ")).text("abc").end();
    iff.beginChunk(fourcc("EVEN")).u16(0x1234).u32(0xdeadbeef).end();
    iff.beginGroup(fourcc("LIST"), fourcc("SUBS")).chunk(fourcc("ONE "), std::vector<uint8_t>{7}).end();
    std::vector<uint8_t> bytes = iff.take();

    // FORM's 52 is 4 for the type, 12 for "ODD " with its pad, 14 for EVEN and 22 for the LIST. A
    // chunk's own length leaves out its pad (3 for "abc"), but the enclosing length counts it.
    const std::vector<uint8_t> expected = {
        'F', 'O', 'R', 'M', 0,   0,   0,   52,  'T', 'E', 'S', 'T', 'O',  'D',  'D',  ' ',  0,    0,    0,   3,
        'a', 'b', 'c', 0,   'E', 'V', 'E', 'N', 0,   0,   0,   6,   0x12, 0x34, 0xde, 0xad, 0xbe, 0xef, 'L', 'I',
        'S', 'T', 0,   0,   0,   14,  'S', 'U', 'B', 'S', 'O', 'N', 'E',  ' ',  0,    0,    0,    1,    7,   0};
    EXPECT_EQ(bytes, expected);
}

TEST(IffBuilder, MalformedLengthsAndMissingPads) {
    IffBuilder iff;
    iff.beginForm(fourcc("ILBM"));
    // Stores 1000 (0x03e8) over three real bytes and adds no pad, so the 0xff follows directly.
    // FORM still counts real bytes: 4 + 12 + 10 = 26.
    iff.beginChunk(fourcc("BMHD")).text("xyz").endWithLength(1000, false);
    iff.bytes(std::vector<uint8_t>{0xff});
    iff.beginChunk(fourcc("BODY")).text("q"); // left open: take() closes it properly
    EXPECT_EQ(iff.depth(), 2u);
    std::vector<uint8_t> bytes = iff.take();
    const std::vector<uint8_t> expected = {'F', 'O', 'R', 'M', 0, 0, 0,    26,   'I', 'L', 'B', 'M',
                                           'B', 'M', 'H', 'D', 0, 0, 0x03, 0xe8, 'x', 'y', 'z', 0xff,
                                           'B', 'O', 'D', 'Y', 0, 0, 0,    1,    'q', 0};
    EXPECT_EQ(bytes, expected);
}

TEST(ByteRun1, UnpacksToTheRowWithinTheWorstCaseSize) {
    std::mt19937 rng(3);
    auto noise = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t &b : v) b = uint8_t(rng());
        return v;
    };
    auto repeat = [](size_t n, uint8_t b) { return std::vector<uint8_t>(n, b); };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> v;
        for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // One control byte covers at most 128 bytes, hence the lengths just below, at and above that.
    const std::vector<uint8_t> rows[] = {
        {},
        {9},
        {4, 4},
        {4, 4, 4},
        {1, 2, 2, 3, 3, 4},
        repeat(128, 7),
        repeat(129, 7),
        repeat(300, 0),
        noise(127),
        noise(128),
        noise(129),
        noise(1000),
        join({noise(5), repeat(3, 1), noise(200), repeat(130, 2), noise(1)}),
    };
    for (const std::vector<uint8_t> &row : rows) {
        std::vector<uint8_t> packed;
        iffwrite::packByteRun1(row, packed);
        size_t used = 0, noOps = 0;
        std::optional<std::vector<uint8_t>> unpacked = unpackByteRun1(packed, row.size(), &used, &noOps);
        ASSERT_TRUE(unpacked) << "row of " << row.size();
        EXPECT_EQ(*unpacked, row);
        EXPECT_EQ(used, packed.size()) << "nothing after the row";
        EXPECT_EQ(noOps, 0u) << "no -128 control byte";
        // At worst one control byte per 128 literals, rounded up: 129 bytes may take 131, and an
        // empty row must give nothing.
        EXPECT_LE(packed.size(), row.size() + (row.size() + 127) / 128);
    }
}

// The size limit above would also accept a packer that emits only literals; this one demands real
// compression.
TEST(ByteRun1, RunsShrink) {
    std::vector<uint8_t> packed;
    iffwrite::packByteRun1(std::vector<uint8_t>(1024, 0x55), packed);
    EXPECT_EQ(packed.size(), 16u); // eight runs of 128, two bytes each
}

} // namespace
