/*
 * Gives tests a planar bitmap whose pixel data ends where its pages end, so the operating system
 * stops a decoder that writes too far. The constructor maps one block per plane, notes it in
 * mappings_ for the destructor to unmap, and puts the plane's address both in planes_ and in the
 * record handed to the code under test. The pixel methods work through planes_, so they see what
 * that code wrote through the record.
 */
#include "guarded_bitmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

// The 68k side sees 32-bit addresses: planes below 4 GiB. x86-64 Linux has a flag for it;
// elsewhere the first free place from 256 MiB up.
void *mapLow(size_t length) {
#ifdef MAP_32BIT
    return mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
#else
    for (uintptr_t at = 0x10000000; at + length < (uintptr_t(1) << 32); at += 0x1000000) {
        void *m = mmap(reinterpret_cast<void *>(at), length, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (m == reinterpret_cast<void *>(at)) return m;
        if (m != MAP_FAILED) munmap(m, length); // an old kernel's hint, taken elsewhere
    }
    return MAP_FAILED;
#endif
}

} // namespace

GuardedBitMap::GuardedBitMap(uint32_t bytesPerRow, uint32_t rows, uint32_t depth)
    : bytesPerRow_(bytesPerRow), rows_(rows), depth_(depth) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t size = size_t(bytesPerRow) * rows;
    const size_t pages = (size + page - 1) / page;
    record_.BytesPerRow = UWORD(bytesPerRow);
    record_.Rows = UWORD(rows);
    record_.Depth = UBYTE(depth);
    for (uint32_t p = 0; p < 8; ++p) record_.Planes[p] = 0;
    for (uint32_t p = 0; p < depth; ++p) {
        // Two pages more than the pixels need, one guard at either end. With 4096-byte pages and 4
        // x 6 = 24 bytes, pages is 1, length is 12288 and the plane starts at 8192 - 24 = 8168, so
        // its byte 24 is the first of the upper guard.
        const size_t length = (pages + 2) * page;
        void *m = mapLow(length);
        if (m == MAP_FAILED) throw std::runtime_error("mmap of a plane below 4 GiB failed");
        mappings_.emplace_back(m, length);
        uint8_t *base = static_cast<uint8_t *>(m);
        mprotect(base, page, PROT_NONE);
        mprotect(base + (pages + 1) * page, page, PROT_NONE);
        uint8_t *plane = base + (pages + 1) * page - size;
        planes_.push_back(plane);
        record_.Planes[p] = ULONG(reinterpret_cast<uintptr_t>(plane));
    }
}

GuardedBitMap::~GuardedBitMap() {
    for (auto &[m, length] : mappings_) munmap(m, length);
}

uint32_t GuardedBitMap::index(uint32_t x, uint32_t y) const {
    uint32_t value = 0;
    for (uint32_t p = 0; p < depth_; ++p) {
        // The leftmost pixel is the top bit: x = 10 lies in byte 1, shifted down by 5. Neither x
        // nor y is checked, so the caller keeps them inside the bitmap.
        const uint8_t byte = planes_[p][size_t(y) * bytesPerRow_ + x / 8];
        value |= uint32_t((byte >> (7 - x % 8)) & 1) << p;
    }
    return value;
}

void GuardedBitMap::setIndex(uint32_t x, uint32_t y, uint32_t value) {
    for (uint32_t p = 0; p < depth_; ++p) {
        uint8_t &byte = planes_[p][size_t(y) * bytesPerRow_ + x / 8];
        const uint8_t bit = uint8_t(0x80 >> (x % 8));
        byte = (value >> p & 1) ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    }
}

std::vector<uint8_t> GuardedBitMap::indices(uint32_t width, uint32_t height) const {
    std::vector<uint8_t> out;
    out.reserve(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) out.push_back(uint8_t(index(x, y)));
    return out;
}

void GuardedBitMap::fillPlanes(uint8_t value) {
    for (uint8_t *plane : planes_) std::memset(plane, value, size_t(bytesPerRow_) * rows_);
}
