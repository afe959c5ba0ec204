/*
 * Lays out strings, colour tables and bitmaps in the arena, aborting when an allocation fails.
 * Strings and colour tables fill the block their base class owns. A bitmap owns its record and a
 * separate block per plane, and its pixel methods work on those planes directly.
 */
#include "arena_objects.h"

#include <stdlib.h>
#include <string.h>

namespace emultest {

// A zero size still asks for one byte, so a null result can be taken as failure.
ArenaBlock::ArenaBlock(uint32_t size) : data_(static_cast<uint8_t *>(host::arena::alloc(size ? size : 1))) {
    if (!data_) abort();
}

ArenaString::ArenaString(const std::string &text) : ArenaBlock(uint32_t(text.size() + 1)) {
    memcpy(data(), text.c_str(), text.size() + 1);
}

void ArenaColorTable::set(unsigned i, uint16_t rgb) {
    data()[2 * i] = uint8_t(rgb >> 8);
    data()[2 * i + 1] = uint8_t(rgb);
}

// Rows round up to whole 16-bit words: width 17 gives (17 + 15) / 16 * 2 = 4 bytes.
ArenaBitMap::ArenaBitMap(unsigned width, unsigned height, unsigned depth)
    : width_(width), height_(height), depth_(depth), bytesPerRow_((width + 15) / 16 * 2) {
    if (depth > 8) abort(); // a BitMap has eight planes at the most
    record_ = static_cast<struct BitMap *>(host::arena::alloc(sizeof(struct BitMap)));
    if (!record_) abort();
    record_->BytesPerRow = UWORD(bytesPerRow_);
    record_->Rows = UWORD(height);
    record_->Depth = UBYTE(depth);
    for (unsigned p = 0; p < depth; ++p) {
        planes_[p] = static_cast<uint8_t *>(host::arena::alloc(bytesPerRow_ * height));
        if (!planes_[p]) abort();
        // The record needs the arena address that 68k code uses, not the host pointer kept in
        // planes_.
        record_->Planes[p] = ULONG(host::arena::address(planes_[p]));
    }
}

ArenaBitMap::~ArenaBitMap() {
    for (uint8_t *plane : planes_) host::arena::free(plane);
    host::arena::free(record_);
}

unsigned ArenaBitMap::pixel(unsigned x, unsigned y) const {
    unsigned index = 0;
    // Plane p supplies bit p of the index, leftmost pixel in the top bit: x = 10 is byte 1,
    // shifted right by 5.
    for (unsigned p = 0; p < depth_; ++p)
        index |= unsigned(planes_[p][y * bytesPerRow_ + x / 8] >> (7 - x % 8) & 1) << p;
    return index;
}

void ArenaBitMap::setPixel(unsigned x, unsigned y, unsigned index) {
    for (unsigned p = 0; p < depth_; ++p) {
        uint8_t &byte = planes_[p][y * bytesPerRow_ + x / 8];
        uint8_t bit = uint8_t(0x80 >> (x % 8));
        byte = uint8_t((index >> p & 1) ? byte | bit : byte & ~bit);
    }
}

std::vector<uint8_t> ArenaBitMap::indices() const {
    std::vector<uint8_t> out;
    out.reserve(size_t(width_) * height_);
    for (unsigned y = 0; y < height_; ++y)
        for (unsigned x = 0; x < width_; ++x) out.push_back(uint8_t(pixel(x, y)));
    return out;
}

bool ArenaBitMap::samePlanes(const ArenaBitMap &other) const {
    // Width itself is not compared: 17 and 32 pixels both take 4 bytes a row, and padding bits
    // count below.
    if (other.depth_ != depth_ || other.bytesPerRow_ != bytesPerRow_ || other.height_ != height_) return false;
    for (unsigned p = 0; p < depth_; ++p)
        if (memcmp(planes_[p], other.planes_[p], size_t(bytesPerRow_) * height_) != 0) return false;
    return true;
}

} // namespace emultest
