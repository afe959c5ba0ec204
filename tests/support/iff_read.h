// Test-side IFF reading: big-endian words and the chunks of a FORM, for tests that look into a
// file (one the project wrote, one of iff_build.h's or one made by another program). Written from
// the file format alone, as iff_build.h is; every read is bounded by the bytes it is given.
#ifndef TESTS_SUPPORT_IFF_READ_H
#define TESTS_SUPPORT_IFF_READ_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The big-endian word at `p`, where the caller knows it lies.
inline uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
// The big-endian word at `at`; 0 when it does not lie wholly inside `bytes`.
uint16_t be16(std::span<const uint8_t> bytes, size_t at);
uint32_t be32(std::span<const uint8_t> bytes, size_t at);

// A chunk inside a FORM: its header's offset in the file, its identifier and the length its
// header gives (the contents start 8 bytes behind the header).
struct IffChunk {
    size_t offset;
    uint32_t id;
    uint32_t length;
    size_t contents() const { return offset + 8; }
};

// The chunks inside the FORM (or ANIM) whose header is at `form`, in order, each following the one
// before at its length padded to even, as long as their headers lie inside the FORM and the
// file. `whole`, when given, says whether the file holds the FORM as the format frames it: the
// identifier FORM, a length that covers the type and stays inside the file, and chunks that fill
// it exactly, pad bytes included.
std::vector<IffChunk> listChunks(std::span<const uint8_t> file, size_t form = 0, bool *whole = nullptr);
// The first chunk `id` inside the FORM at `form`; none when there is no such chunk.
std::optional<IffChunk> firstChunk(std::span<const uint8_t> file, size_t form, uint32_t id);

#endif
