/*
 * Assembles nested chunks in one growing byte vector. Opening a chunk writes its id and a zero
 * length word and pushes that word's offset on a stack; closing pops the offset and patches the
 * word in place. Chunks therefore close in the reverse order of opening. Offsets are kept, not
 * pointers, because the vector may move as it grows.
 */
#include "tools/iffwrite/iff_builder.h"

#include <assert.h>
#include <utility>

namespace iffwrite {

void putU8(std::vector<uint8_t> &out, uint8_t v) { out.push_back(v); }

void putU16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void putU32(std::vector<uint8_t> &out, uint32_t v) {
    putU16(out, uint16_t(v >> 16));
    putU16(out, uint16_t(v));
}

void patchU32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    assert(at + 4 <= out.size());
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

IffBuilder &IffBuilder::beginGroup(uint32_t groupId, uint32_t type) {
    beginChunk(groupId);
    putU32(out_, type);
    return *this;
}

IffBuilder &IffBuilder::beginChunk(uint32_t id) {
    putU32(out_, id);
    open_.push_back(out_.size());
    putU32(out_, 0);
    return *this;
}

IffBuilder &IffBuilder::end() {
    assert(!open_.empty());
    size_t lengthAt = open_.back();
    // The 4 leaves out the length word itself. A form holding nothing but its type word gets
    // length 4.
    return endWithLength(uint32_t(out_.size() - lengthAt - 4), true);
}

IffBuilder &IffBuilder::endWithLength(uint32_t length, bool pad) {
    assert(!open_.empty());
    size_t lengthAt = open_.back();
    open_.pop_back();
    // The pad follows the bytes really written, not `length`, which may differ. The pad byte is
    // not in this chunk's length but does count in the enclosing one, which is measured later.
    size_t contents = out_.size() - lengthAt - 4;
    patchU32(out_, lengthAt, length);
    if (pad && (contents & 1)) out_.push_back(0);
    return *this;
}

IffBuilder &IffBuilder::chunk(uint32_t id, std::span<const uint8_t> contents) {
    beginChunk(id);
    bytes(contents);
    return end();
}

IffBuilder &IffBuilder::bytes(std::span<const uint8_t> data) {
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
}

IffBuilder &IffBuilder::text(std::string_view s) {
    out_.insert(out_.end(), s.begin(), s.end());
    return *this;
}

IffBuilder &IffBuilder::u8(uint8_t v) {
    putU8(out_, v);
    return *this;
}

IffBuilder &IffBuilder::u16(uint16_t v) {
    putU16(out_, v);
    return *this;
}

IffBuilder &IffBuilder::u32(uint32_t v) {
    putU32(out_, v);
    return *this;
}

std::vector<uint8_t> IffBuilder::take() {
    while (!open_.empty()) end();
    // The builder is left empty and can be used again.
    return std::exchange(out_, {});
}

} // namespace iffwrite
