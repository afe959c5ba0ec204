// The indexed picture that the writers take, and its planar form.
//
// Planar layout as in an ILBM BODY: for each row, for each plane, one row of bits, most
// significant bit leftmost, padded with zero bits to a multiple of 16 pixels. Plane p holds bit
// p of each pixel's colour index.
#ifndef TOOLS_IFFWRITE_PICTURE_H
#define TOOLS_IFFWRITE_PICTURE_H

#include <stdint.h>
#include <string>
#include <vector>

namespace iffwrite {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
};

// Largest width and height the writers accept: the page size fields of a bitmap header are
// signed 16-bit, and every column of a delta must stay within the operation limits.
inline constexpr int kMaxSide = 32767;

struct Picture {
    int width = 0;
    int height = 0;
    int depth = 0;               // planes, 1 to 8
    std::vector<Rgb> palette;    // up to 256 colours, written as the CMAP (none when empty)
    std::vector<uint8_t> pixels; // width * height colour indices, row by row

    Picture() = default;
    Picture(int w, int h, int d) : width(w), height(h), depth(d), pixels(w > 0 && h > 0 ? size_t(w) * size_t(h) : 0) {}

    uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t &at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Empty when the picture can be written; otherwise what is wrong with it.
std::string checkPicture(const Picture &picture);

// Bytes in one row of one plane.
inline int rowBytesFor(int width) { return (width + 15) / 16 * 2; }

struct Planar {
    int width = 0;
    int height = 0;
    int depth = 0;
    int rowBytes = 0;
    std::vector<uint8_t> bits; // height * depth * rowBytes

    const uint8_t *row(int y, int plane) const {
        return bits.data() + (size_t(y) * size_t(depth) + size_t(plane)) * size_t(rowBytes);
    }
    uint8_t *row(int y, int plane) {
        return bits.data() + (size_t(y) * size_t(depth) + size_t(plane)) * size_t(rowBytes);
    }
};

// The picture's planes; the picture must pass checkPicture.
Planar toPlanar(const Picture &picture);

// Packs one row of flags (non-zero = bit set) into `out`, rowBytesFor(width) bytes.
void packBits(const uint8_t *flags, int width, uint8_t *out);

} // namespace iffwrite

#endif
