/*
 * Packs a row greedily from left to right and unpacks it under strict bounds, so that unpacking a
 * packed row with its own length gives the row back.
 */
#include "support/byterun1.h"

Bytes packByteRun1(const uint8_t *row, size_t length) {
    Bytes out;
    size_t i = 0;
    while (i < length) {
        size_t same = 1;
        while (i + same < length && same < 128 && row[i + same] == row[i]) ++same;
        if (same >= 2) {
            out.push_back(uint8_t(257 - same)); // -(same - 1)
            out.push_back(row[i]);
            i += same;
            continue;
        }
        // No pair starts at i here, so the literal grows until two neighbours match or 128 bytes
        // are taken. With 1 2 3 3 it reaches n = 3, gives one 3 back and writes 01 01 02; the next
        // round writes the run FF 03.
        size_t n = 1;
        while (i + n < length && n < 128 && row[i + n] != row[i + n - 1]) ++n;
        if (i + n < length && n > 1 && row[i + n] == row[i + n - 1]) --n; // leave the pair
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), row + i, row + i + n);
        i += n;
    }
    return out;
}

std::optional<Bytes> unpackByteRun1(std::span<const uint8_t> packed, size_t length, size_t *used, size_t *noOps) {
    Bytes out;
    out.reserve(length);
    size_t at = 0, skipped = 0;
    while (out.size() < length) {
        if (at >= packed.size()) return std::nullopt;
        const int8_t n = int8_t(packed[at++]);
        if (n == -128) {
            ++skipped;
        } else if (n >= 0) {
            const size_t count = size_t(n) + 1;
            // `at` never passes packed.size() and out never passes length, so neither subtraction
            // can wrap.
            if (packed.size() - at < count || length - out.size() < count) return std::nullopt;
            out.insert(out.end(), packed.begin() + long(at), packed.begin() + long(at + count));
            at += count;
        } else {
            const size_t count = size_t(1 - n);
            if (at >= packed.size() || length - out.size() < count) return std::nullopt;
            out.insert(out.end(), count, packed[at++]);
        }
    }
    // Set on success only; no-ops after the last needed byte are neither read nor counted.
    if (used) *used = at;
    if (noOps) *noOps = skipped;
    return out;
}
