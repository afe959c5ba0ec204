// Pixel values to planes and back, in the hardware's layout: bit 7 of a plane's first byte is
// the leftmost pixel, plane k holds bit k of each pixel value, rows of whole 16-bit words.
#ifndef TESTS_DISPLAY_PLANES_H
#define TESTS_DISPLAY_PLANES_H

#include <stdint.h>
#include <vector>

inline uint32_t bytesPerRowFor(unsigned width) { return ((width + 15) / 16) * 2; }

// Sets pixel (x, y) to `value` in planes[0..depth) of the given row stride.
inline void setPixel(uint8_t *const *planes, unsigned depth, uint32_t bytesPerRow, unsigned x, unsigned y,
                     unsigned value) {
    for (unsigned k = 0; k < depth; ++k) {
        uint8_t &byte = planes[k][y * bytesPerRow + x / 8];
        uint8_t bit = uint8_t(0x80 >> (x % 8));
        byte = (value >> k) & 1 ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    }
}

// Planes owned by a test, for pictures given as rows of pixel values.
struct TestPlanes {
    unsigned width, height, depth;
    uint32_t bytesPerRow;
    std::vector<std::vector<uint8_t>> planes;
    std::vector<uint8_t *> pointers;

    TestPlanes(const std::vector<std::vector<unsigned>> &rows, unsigned depth_)
        : width(unsigned(rows.at(0).size())), height(unsigned(rows.size())), depth(depth_),
          bytesPerRow(bytesPerRowFor(width)), planes(depth_, std::vector<uint8_t>(bytesPerRow * height)) {
        for (auto &plane : planes) pointers.push_back(plane.data());
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) setPixel(pointers.data(), depth, bytesPerRow, x, y, rows[y][x]);
    }
};

#endif
