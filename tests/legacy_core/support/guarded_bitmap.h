// A BitMap record whose planes lie below 4 GiB (their addresses fit the record's 32-bit words),
// each one ending right at an inaccessible page so that a write past it faults at once.
#ifndef TESTS_LEGACY_CORE_GUARDED_BITMAP_H
#define TESTS_LEGACY_CORE_GUARDED_BITMAP_H

#include <graphics/gfx.h>

#include <cstdint>
#include <vector>

class GuardedBitMap {
  public:
    GuardedBitMap(uint32_t bytesPerRow, uint32_t rows, uint32_t depth);
    ~GuardedBitMap();
    GuardedBitMap(const GuardedBitMap &) = delete;
    GuardedBitMap &operator=(const GuardedBitMap &) = delete;

    BitMap *record() { return &record_; }
    uint8_t *plane(uint32_t p) { return planes_[p]; }
    uint32_t bytesPerRow() const { return bytesPerRow_; }
    uint32_t rows() const { return rows_; }
    uint32_t depth() const { return depth_; }

    // The colour index of a pixel, from bit x of row y of every plane.
    uint32_t index(uint32_t x, uint32_t y) const;
    void setIndex(uint32_t x, uint32_t y, uint32_t value);
    // Every index of the top-left width x height pixels, row by row.
    std::vector<uint8_t> indices(uint32_t width, uint32_t height) const;
    void fillPlanes(uint8_t value);

  private:
    uint32_t bytesPerRow_, rows_, depth_;
    BitMap record_{};
    std::vector<uint8_t *> planes_;
    std::vector<std::pair<void *, size_t>> mappings_;
};

#endif
