// Test support: things in the arena that the 68k library is handed (names, bitmaps, tables).
#ifndef TESTS_EMUL_ARENA_OBJECTS_H
#define TESTS_EMUL_ARENA_OBJECTS_H

#include "host/exec/arena.h"
#include "support/iff_read.h"

#include <graphics/gfx.h>

#include <stdint.h>
#include <string>
#include <vector>

namespace emultest {

// A zero-filled arena block, freed with the object.
class ArenaBlock {
  public:
    explicit ArenaBlock(uint32_t size);
    ~ArenaBlock() { host::arena::free(data_); }
    ArenaBlock(const ArenaBlock &) = delete;
    ArenaBlock &operator=(const ArenaBlock &) = delete;

    uint8_t *data() const { return data_; }
    uint32_t address() const { return host::arena::address(data_); }

  private:
    uint8_t *data_;
};

// A NUL-terminated copy of `text`.
class ArenaString : public ArenaBlock {
  public:
    explicit ArenaString(const std::string &text);
    const char *c_str() const { return reinterpret_cast<const char *>(data()); }
};

// A colour table of 256 big-endian 0x0RGB entries.
class ArenaColorTable : public ArenaBlock {
  public:
    ArenaColorTable() : ArenaBlock(512) {}
    uint16_t *table() const { return reinterpret_cast<uint16_t *>(data()); }
    uint16_t operator[](unsigned i) const { return be16(data() + 2 * i); }
    void set(unsigned i, uint16_t rgb);
};

// A BitMap record (big-endian) and its planes, rows padded to 16 pixels.
class ArenaBitMap {
  public:
    ArenaBitMap(unsigned width, unsigned height, unsigned depth);
    ~ArenaBitMap();
    ArenaBitMap(const ArenaBitMap &) = delete;
    ArenaBitMap &operator=(const ArenaBitMap &) = delete;

    struct BitMap *record() const {
        return record_;
    }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }
    unsigned depth() const { return depth_; }
    unsigned bytesPerRow() const { return bytesPerRow_; }
    uint8_t *plane(unsigned p) const { return planes_[p]; }

    unsigned pixel(unsigned x, unsigned y) const; // the colour index there
    void setPixel(unsigned x, unsigned y, unsigned index);
    std::vector<uint8_t> indices() const; // row by row
    bool samePlanes(const ArenaBitMap &other) const;

  private:
    unsigned width_, height_, depth_, bytesPerRow_;
    struct BitMap *record_;
    uint8_t *planes_[8] = {};
};

} // namespace emultest

#endif
