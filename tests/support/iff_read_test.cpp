// The test side's IFF reader on framings right and wrong: every fixture and check that looks
// into a file relies on it stopping at the FORM's end and the file's, whatever the lengths say.
#include "support/iff_build.h"
#include "support/iff_read.h"

#include <gtest/gtest.h>

#include <stdint.h>

namespace {

// What a walk over the chunks found, in a form that one EXPECT_EQ can compare, order included.
// Identifiers are left out.
struct ChunkList {
    std::vector<size_t> offsets;
    std::vector<uint32_t> lengths;
    bool whole;
    bool operator==(const ChunkList &) const = default;
};

ChunkList chunkList(const Bytes &file, size_t form = 0) {
    // Starts as true, so a case that wants false passes only if listChunks really wrote the flag.
    ChunkList out{{}, {}, true};
    for (const IffChunk &chunk : listChunks(file, form, &out.whole)) {
        out.offsets.push_back(chunk.offset);
        out.lengths.push_back(chunk.length);
    }
    return out;
}

// FORM, length, type: the bytes of a FORM's header and type with any length.
Bytes formClaiming(uint32_t length, const std::vector<Bytes> &chunks, std::string_view id = "FORM") {
    // The type is part of what the length counts, so a truthful caller passes 4 plus the bytes of
    // the chunks.
    Bytes contents;
    put32(contents, id4("TEST"));
    const Bytes rest = concat(chunks);
    contents.insert(contents.end(), rest.begin(), rest.end());
    return chunkClaiming(id, length, contents, false);
}

TEST(IffRead, ChunksFollowTheFramingAndStopAtTheFormOrTheFile) {
    const Bytes odd = chunk("ODD ", {1, 2, 3}), even = chunk("EVEN", {4, 5});
    // The chunk takes 8 + 3 = 11 bytes without its pad byte. The FORM's length of 15 agrees with
    // that, so only the absent pad byte makes it not whole.
    Bytes unpadded = formClaiming(4 + 11, {chunkClaiming("ODD ", 3, {1, 2, 3}, false)});
    // Offsets count from the start of the file: the first chunk is at 12, behind the 8-byte header
    // and the type, and the padded odd chunk takes 12 bytes, so the next is at 24. A chunk whose
    // length is too large is still listed, because its header lies inside, but it ends the walk.
    // For the 4 GiB chunk, padding the length in 32 bits would wrap to 0 and wrongly go on at 20.
    struct Case {
        const char *what;
        Bytes file;
        ChunkList want;
    } cases[] = {
        {"an odd chunk padded, then another", form("TEST", {odd, even}), {{12, 24}, {3, 2}, true}},
        {"the last odd chunk without its pad byte", unpadded, {{12}, {3}, false}},
        {"a chunk longer than the FORM",
         formClaiming(4 + 12, {chunkClaiming("LONG", 9, {1, 2, 3, 4})}),
         {{12}, {9}, false}},
        {"a chunk claiming 4 GiB",
         form("TEST", {chunkClaiming("HUGE", 0xFFFFFFFF, {1, 2}), even}),
         {{12}, {0xFFFFFFFF}, false}},
        {"a FORM longer than the file", formClaiming(1000, {odd, even}), {{12, 24}, {3, 2}, false}},
        {"a FORM claiming 4 GiB", formClaiming(0xFFFFFFFF, {odd}), {{12}, {3}, false}},
        {"a FORM too short for its type", formClaiming(3, {odd}), {{}, {}, false}},
        {"bytes left over, too few for a chunk header",
         formClaiming(4 + 12 + 4, {odd, {9, 9, 9, 9}}),
         {{12}, {3}, false}},
        {"another group than FORM", formClaiming(4 + 12, {odd}, "LIST"), {{12}, {3}, false}},
        {"a file shorter than a FORM's header", {'F', 'O', 'R', 'M', 0, 0, 0, 4}, {{}, {}, false}},
        {"nothing", {}, {{}, {}, false}},
    };
    for (const Case &c : cases) {
        // Names the failing row; the others still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chunkList(c.file), c.want);
    }
}

TEST(IffRead, AFormInsideAFileAndTheFirstChunkOfAnIdentifier) {
    // The chunks take 10, 10 and 12 bytes with their pad bytes, so each inner FORM is 12 + 32 = 44
    // bytes long.
    const Bytes inner = form("ILBM", {chunk("BMHD", {1, 2}), chunk("CMAP", {3}), chunk("CMAP", {4, 5, 6})});
    const Bytes file = form("ANIM", {inner, inner});
    EXPECT_EQ(chunkList(file),
              (ChunkList{{12, 12 + inner.size()}, {uint32_t(inner.size() - 8), uint32_t(inner.size() - 8)}, true}));
    // The inner FORM at 12 ends at 56, where the second begins, so the walk must stop there
    // although the file goes on.
    EXPECT_EQ(chunkList(file, 12), (ChunkList{{24, 34, 44}, {2, 1, 3}, true}));
    EXPECT_EQ(chunkList(file, file.size()), (ChunkList{{}, {}, false}));
    // Adding a header's size to this offset would wrap round to a small number that seems to lie
    // inside the file.
    EXPECT_EQ(chunkList(file, SIZE_MAX), (ChunkList{{}, {}, false}));

    const std::optional<IffChunk> cmap = firstChunk(file, 12, id4("CMAP"));
    ASSERT_TRUE(cmap);
    // Of the two CMAPs, at 34 and 44, the earlier one counts.
    EXPECT_EQ(cmap->offset, 34u);
    EXPECT_EQ(cmap->contents(), 42u);
    EXPECT_FALSE(firstChunk(file, 12, id4("BODY")));
    EXPECT_FALSE(firstChunk(file, 0, id4("CMAP"))) << "only the chunks directly inside the FORM";
}

// No byte is zero, so a partly read word could not pass for the expected 0.
TEST(IffRead, WordsPastTheEndReadAsZero) {
    const Bytes bytes = {0x12, 0x34, 0x56, 0x78, 0x9A};
    EXPECT_EQ(be32(bytes, 0), 0x12345678u);
    // The last 32-bit word that fits: 1 + 4 is the size, 5. One byte further it reads as 0.
    EXPECT_EQ(be32(bytes, 1), 0x3456789Au);
    EXPECT_EQ(be32(bytes, 2), 0u);
    EXPECT_EQ(be32(bytes, SIZE_MAX), 0u);
    EXPECT_EQ(be16(bytes, 3), 0x789Au);
    EXPECT_EQ(be16(bytes, 4), 0u);
    EXPECT_EQ(be16(bytes, SIZE_MAX), 0u);
    // The pointer overloads have no size to check, so these reads must stay inside the five bytes
    // by themselves.
    EXPECT_EQ(be32(bytes.data() + 1), 0x3456789Au);
    EXPECT_EQ(be16(bytes.data()), 0x1234u);
}

} // namespace
