/*
 * Validates indexed pictures and turns them into rows of bits, one row per plane. toPlanar indexes
 * pixels without bounds checks and so depends on the ranges that checkPicture enforces.
 */
#include "tools/iffwrite/picture.h"

#include <algorithm>
#include <string.h>

namespace iffwrite {

std::string checkPicture(const Picture &p) {
    // Testing the sides first keeps negative values out of the size_t product below.
    if (p.width < 1 || p.height < 1 || p.width > kMaxSide || p.height > kMaxSide)
        return "picture size " + std::to_string(p.width) + "x" + std::to_string(p.height) + " is outside 1 to " +
               std::to_string(kMaxSide);
    if (p.depth < 1 || p.depth > 8) return "picture depth " + std::to_string(p.depth) + " is outside 1 to 8 planes";
    if (p.palette.size() > 256) return "palette has " + std::to_string(p.palette.size()) + " colours, more than 256";
    if (p.pixels.size() != size_t(p.width) * size_t(p.height))
        return "picture holds " + std::to_string(p.pixels.size()) + " pixels, not width x height";
    // Depth 5 gives 32, so colour 31 passes and 32 fails. Depth 8 gives 256, which no byte
    // reaches.
    unsigned limit = 1u << p.depth;
    auto bad = std::find_if(p.pixels.begin(), p.pixels.end(), [&](uint8_t v) { return v >= limit; });
    if (bad != p.pixels.end())
        return "pixel " + std::to_string(bad - p.pixels.begin()) + " has colour " + std::to_string(*bad) + ", beyond " +
               std::to_string(p.depth) + " planes";
    return {};
}

void packBits(const uint8_t *flags, int width, uint8_t *out) {
    // Bits are only ORed in below, so old contents must go first; this also zeroes the padding.
    // Pixel 10 sets 0x20 in byte 1.
    memset(out, 0, size_t(rowBytesFor(width)));
    for (int x = 0; x < width; ++x)
        if (flags[x]) out[x >> 3] |= uint8_t(0x80u >> (x & 7));
}

Planar toPlanar(const Picture &p) {
    Planar planar;
    planar.width = p.width;
    planar.height = p.height;
    planar.depth = p.depth;
    planar.rowBytes = rowBytesFor(p.width);
    // A width of 17 needs rows of 4 bytes, the last 15 bits staying zero.
    planar.bits.assign(size_t(p.height) * size_t(p.depth) * size_t(planar.rowBytes), 0);
    for (int y = 0; y < p.height; ++y) {
        const uint8_t *src = &p.pixels[size_t(y) * size_t(p.width)];
        // A pixel of colour 5 sets its bit in planes 0 and 2.
        for (int plane = 0; plane < p.depth; ++plane) {
            uint8_t *dst = planar.row(y, plane);
            for (int x = 0; x < p.width; ++x)
                if ((src[x] >> plane) & 1) dst[x >> 3] |= uint8_t(0x80u >> (x & 7));
        }
    }
    return planar;
}

} // namespace iffwrite
