/*
 * Walks the chunk headers of one FORM and hands back their positions and claimed lengths. The walk
 * measures the room itself and then uses the unchecked pointer readers, while the span readers
 * turn an offset outside the bytes into 0. firstChunk searches the list that the walk returns.
 */
#include "support/iff_read.h"

#include <algorithm>

namespace {
constexpr uint32_t kForm = 0x464F524D; // "FORM"
} // namespace

uint16_t be16(std::span<const uint8_t> bytes, size_t at) {
    return at <= bytes.size() && bytes.size() - at >= 2 ? be16(bytes.data() + at) : 0;
}

uint32_t be32(std::span<const uint8_t> bytes, size_t at) {
    return at <= bytes.size() && bytes.size() - at >= 4 ? be32(bytes.data() + at) : 0;
}

std::vector<IffChunk> listChunks(std::span<const uint8_t> file, size_t form, bool *whole) {
    std::vector<IffChunk> chunks;
    if (whole) *whole = false;
    if (form > file.size() || file.size() - form < 12) return chunks;
    const uint32_t length = be32(file.data() + form + 4);
    const size_t room = file.size() - form - 8; // the bytes behind the FORM's header
    const size_t end = form + 8 + std::min(size_t(length), room);
    // Every step is checked against what is left, so no sum can wrap around.
    size_t at = form + 12;
    // The length counts the 4 type bytes, so below 4 the end lies before the first chunk and end -
    // at would wrap; the loop must not start.
    bool filled = length >= 4;
    while (filled && end - at >= 8) {
        const IffChunk chunk{at, be32(file.data() + at), be32(file.data() + at + 4)};
        chunks.push_back(chunk);
        // Needs 64 bits: length 0xFFFFFFFF gives 8 + 0xFFFFFFFF + 1 = 0x100000008.
        const uint64_t step = 8 + uint64_t(chunk.length) + (chunk.length & 1);
        if (step > end - at) {
            filled = false;
            break;
        }
        at += size_t(step);
    }
    if (whole) *whole = filled && at == end && length <= room && be32(file.data() + form) == kForm;
    return chunks;
}

std::optional<IffChunk> firstChunk(std::span<const uint8_t> file, size_t form, uint32_t id) {
    for (const IffChunk &chunk : listChunks(file, form))
        if (chunk.id == id) return chunk;
    return std::nullopt;
}
