// CompressBlock and DecompressBlock: the decoder against streams written from the format's
// rules, the packer by round trips and its size bound.
#include <gtest/gtest.h>

#include "errors.h"
#include "support/iff_build.h"
#include "vellum_core.h"

namespace {

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }

// Steps of 7 modulo 256 (3, 10, 17 ... 255, 6) never give two equal neighbours, so the packer
// finds no run to repeat and has to write literals.
Bytes counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);
    return b;
}

// The size of `expected` is also the destination length given to the decoder, which stops when
// that many bytes are out.
struct Unpacked {
    const char *what;
    Bytes packed;
    Bytes expected;
};

// The control bytes can be worked out by hand: 0x02 copies 2 + 1 = 3 bytes, 0xFE repeats the next
// byte 257 - 254 = 3 times, 0x81 repeats it 128 times, and 0x80 does nothing. The last case has
// packed data left over, which is not an error.
TEST(ByteRun1, DecodesStreamsAsTheFormatDefinesThem) {
    const Unpacked cases[] = {
        {"literal of three", {0x02, 'a', 'b', 'c'}, {'a', 'b', 'c'}},
        {"repeat of three", {0xFE, 'x'}, repeat(3, 'x')},
        {"longest repeat", {0x81, 'z'}, repeat(128, 'z')},
        {"longest literal", concat({{0x7F}, counting(128)}), counting(128)},
        {"no-op control byte", {0x80, 0x00, 'q'}, {'q'}},
        {"no-ops up to three times the length", concat({repeat(9, 0x80), {0x02, 'a', 'b', 'c'}}), {'a', 'b', 'c'}},
        {"repeat then literal", {0xFF, 'a', 0x00, 'b'}, {'a', 'a', 'b'}},
        {"bytes after the end are left", {0x00, 'a', 0x00, 'b'}, {'a'}},
    };
    for (const Unpacked &c : cases) {
        // Four spare bytes of 0xEE follow the destination, to show a write past its end.
        Bytes out(c.expected.size() + 4, 0xEE);
        EXPECT_EQ(vellum::DecompressBlock(c.packed.data(), out.data(), uint32_t(c.packed.size()),
                                          uint32_t(c.expected.size())),
                  int32_t(c.expected.size()))
            << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(c.expected.size())), c.expected) << c.what;
        EXPECT_EQ(out[c.expected.size()], 0xEE) << c.what << ": wrote past the destination";
    }
}

// Each stream breaks one limit: it writes too much, reads too much, or never fills the
// destination. The no-op case is one byte over the limit, 10 for a destination of 3, where 9 are
// accepted above.
TEST(ByteRun1, RefusesRunsPastEitherEnd) {
    const struct {
        const char *what;
        Bytes packed;
        uint32_t destLength;
    } cases[] = {
        {"literal past the destination", {0x03, 1, 2, 3, 4}, 3},
        {"repeat past the destination", {0xFC, 9}, 4},
        {"literal past the source", {0x05, 1, 2}, 6},
        {"repeat without its byte", {0xFE}, 3},
        {"source ends before the destination is full", {0x01, 1, 2}, 5},
        {"empty source", {}, 1},
        {"only no-ops", {0x80, 0x80}, 1},
        {"no-ops past three times the length", concat({repeat(10, 0x80), {0x02, 'a', 'b', 'c'}}), 3},
    };
    for (const auto &c : cases) {
        Bytes out(c.destLength + 8, 0xEE);
        // data() of an empty vector may be null, and a null buffer is refused with a different
        // error. A real address with length 0 makes the empty source itself the thing tested.
        const uint8_t none = 0;
        EXPECT_EQ(vellum::DecompressBlock(c.packed.empty() ? &none : c.packed.data(), out.data(),
                                          uint32_t(c.packed.size()), c.destLength),
                  0)
            << c.what;
        EXPECT_EQ(vellum::IFFError(), vellum::kIffBadByteRun1) << c.what;
        // Checks only from the end of the destination on: a refused stream may already have
        // written bytes inside it.
        for (size_t i = c.destLength; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.what;
    }
}

TEST(ByteRun1, RoundTripsWithinTheBound) {
    Bytes mixed;
    for (int i = 0; i < 40; ++i) {
        // Every third run is a repeat, 4 bytes of value 3 for i = 3; the others are literals of 1
        // to 11 bytes. The packer has to switch between the two again and again, at changing
        // lengths.
        const Bytes run = i % 3 == 0 ? repeat(size_t(i % 7 + 1), uint8_t(i)) : counting(size_t(i % 11 + 1));
        mixed.insert(mixed.end(), run.begin(), run.end());
    }
    const struct {
        const char *what;
        Bytes data;
    } cases[] = {
        {"one byte", {42}},
        {"two equal bytes", {5, 5}},
        {"all equal", repeat(1000, 0xAA)},
        {"repeat of 128", repeat(128, 1)},
        {"repeat of 129", repeat(129, 1)},
        {"no two alike", counting(1000)},
        {"literal of 128", counting(128)},
        {"literal of 129", counting(129)},
        {"mixed runs", mixed},
        {"pairs", {1, 1, 2, 2, 3, 3, 4, 4, 5}},
    };
    for (const auto &c : cases) {
        const uint32_t n = uint32_t(c.data.size());
        // The worst case is all literals, with one control byte for each 128 bytes or part of
        // them: 129 bytes need 129 + 2 = 131, and 1000 need 1008.
        const uint32_t bound = n + (n + 127) / 128;
        Bytes packed(bound);
        const int32_t written = vellum::CompressBlock(c.data.data(), packed.data(), n, bound);
        // Asserted, because `written` is cast to unsigned below and used as the packed length.
        ASSERT_GT(written, 0) << c.what;
        EXPECT_LE(uint32_t(written), bound) << c.what;
        Bytes back(n);
        EXPECT_EQ(vellum::DecompressBlock(packed.data(), back.data(), uint32_t(written), n), int32_t(n)) << c.what;
        EXPECT_EQ(back, c.data) << c.what;
        // 1000 is 7 x 128 + 104, so eight repeats of two bytes each are enough: 16.
        if (c.data == repeat(1000, 0xAA)) {
            EXPECT_LE(written, 16) << "long runs are repeats";
        }
    }
}

TEST(ByteRun1, CompressReportsADestinationTooSmall) {
    // A literal part, a long run and a short literal, 605 bytes in all, so that the capacities
    // tried below run out in both kinds of output and between control byte and data.
    const Bytes data = concat({counting(300), repeat(300, 9), counting(5)});
    Bytes packed(data.size() * 2);
    const int32_t needed = vellum::CompressBlock(data.data(), packed.data(), uint32_t(data.size()),
                                                 uint32_t(packed.size()));
    ASSERT_GT(needed, 0);
    for (int32_t capacity = 0; capacity < needed; ++capacity) {
        // The extra byte detects a write past the capacity, and it keeps data() non-null when the
        // capacity is 0.
        Bytes small(size_t(capacity) + 1, 0xEE);
        ASSERT_EQ(vellum::CompressBlock(data.data(), small.data(), uint32_t(data.size()), uint32_t(capacity)), 0)
            << "capacity " << capacity;
        ASSERT_EQ(vellum::IFFError(), vellum::kIffNoRoom);
        ASSERT_EQ(small[size_t(capacity)], 0xEE) << "wrote past capacity " << capacity;
    }
    // Exactly the size needed must do, so the loop above stops one byte short of success and not
    // earlier than necessary.
    EXPECT_EQ(vellum::CompressBlock(data.data(), packed.data(), uint32_t(data.size()), uint32_t(needed)), needed);
}

TEST(ByteRun1, NullBuffersAreRefused) {
    uint8_t buffer[8] = {};
    EXPECT_EQ(vellum::CompressBlock(nullptr, buffer, 4, 8), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadArgument);
    EXPECT_EQ(vellum::DecompressBlock(buffer, nullptr, 4, 4), 0);
    EXPECT_EQ(vellum::IFFError(), vellum::kIffBadArgument);
    // Zero is thus the result both for an empty block and for a refusal; the return value alone
    // doesn't tell them apart.
    EXPECT_EQ(vellum::CompressBlock(buffer, buffer, 0, 8), 0) << "an empty block packs to nothing";
}

} // namespace
