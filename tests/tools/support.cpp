/*
 * Turns masks, pictures and IFF bytes into plain values the tests can compare, and makes
 * repeatable pictures to feed to the writers. Chunks from formChunks are searched with findChunk;
 * their contents point into the caller's bytes, and the found chunk into the caller's vector, so
 * both must outlive the results. patternPicture takes its colours from testPalette, and rgbOf
 * resolves pixels through the palette a picture carries.
 */
#include "tests/tools/support.h"

#include <random>

namespace testing_tools {

std::vector<uint8_t> maskBits(const RgbPicture &mask) {
    std::vector<uint8_t> bits;
    // Red alone decides, which is enough for a black and white mask. Adding 2 to `i` instead of
    // subtracting from the size keeps an empty mask from wrapping below zero.
    for (size_t i = 0; i + 2 < mask.rgb.size(); i += 3) bits.push_back(mask.rgb[i] == 0 ? 1 : 0);
    return bits;
}

const ChunkView *findChunk(const std::vector<ChunkView> &chunks, const char *id) {
    for (const ChunkView &c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

std::optional<std::vector<ChunkView>> formChunks(std::span<const uint8_t> form, std::string *type) {
    bool whole = false;
    const std::vector<IffChunk> listed = listChunks(form, 0, &whole);
    // Nothing is cut out of `form` until the framing is known to be whole; the type sits at bytes
    // 8 to 11, after the identifier and the length.
    if (!whole) return std::nullopt;
    if (type) *type = std::string(form.begin() + 8, form.begin() + 12);
    std::vector<ChunkView> chunks;
    for (const IffChunk &chunk : listed)
        chunks.push_back({std::string(form.begin() + long(chunk.offset), form.begin() + long(chunk.offset + 4)),
                          form.subspan(chunk.contents(), chunk.length)});
    return chunks;
}

std::vector<iffwrite::Rgb> testPalette(int depth) {
    std::vector<iffwrite::Rgb> palette;
    // Red equals the entry number, which keeps entries distinct up to depth 8. Entry 3 is 3, 211,
    // 222.
    for (int i = 0; i < (1 << depth); ++i)
        palette.push_back({uint8_t(i), uint8_t((i * 37 + 100) & 255), uint8_t((255 - i * 11) & 255)});
    return palette;
}

iffwrite::Picture patternPicture(int width, int height, int depth, uint32_t seed) {
    iffwrite::Picture p(width, height, depth);
    p.palette = testPalette(depth);
    std::mt19937 rng(seed);
    int colours = 1 << depth;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            // Runs are 1 to 40 pixels and are cut at the row's end. The numbers come straight from
            // mt19937, whose sequence the C++ standard fixes, so a seed gives the same picture
            // with any library; adding or reordering draws changes every picture after that point.
            int length = 1 + int(rng() % 40);
            bool noise = rng() % 2;
            uint8_t colour = uint8_t(rng() % unsigned(colours));
            for (int i = 0; i < length && x < width; ++i, ++x)
                p.at(x, y) = noise ? uint8_t(rng() % unsigned(colours)) : colour;
        }
    }
    return p;
}

std::vector<uint8_t> rgbOf(const iffwrite::Picture &p) {
    std::vector<uint8_t> rgb;
    rgb.reserve(p.pixels.size() * 3);
    for (uint8_t v : p.pixels) {
        rgb.push_back(p.palette[v].r);
        rgb.push_back(p.palette[v].g);
        rgb.push_back(p.palette[v].b);
    }
    return rgb;
}

} // namespace testing_tools
