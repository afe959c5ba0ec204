/*
 * Builds palettes out of RGBA pictures and turns pixels into palette indices. Colours are compared
 * as packed 24-bit values, so alpha plays no part in a match; it only decides, when the caller
 * asks for it, which pixels are skipped or given the transparent index. A palette is gathered or
 * loaded first, a PaletteIndex is built from it, and mapPixels then looks up each remaining pixel.
 */
#include "tools/common/palette_map.h"

#include <stdio.h>
#include <unordered_set>

namespace tools {

using iffwrite::Rgb;

PaletteIndex::PaletteIndex(const std::vector<Rgb> &palette, size_t from) {
    // try_emplace keeps the entry already there. With black, white, black and from = 1, black maps
    // to 2. Stopping at 256 keeps each index within uint8_t.
    for (size_t i = from; i < palette.size() && i < 256; ++i) index_.try_emplace(packRgb(palette[i]), uint8_t(i));
}

std::optional<uint8_t> PaletteIndex::find(uint32_t rgb) const {
    auto it = index_.find(rgb);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

std::string collectColours(std::span<const RgbaImage> images, bool useAlpha, std::vector<Rgb> &palette) {
    std::unordered_set<uint32_t> seen;
    // Seeding with the existing entries stops them being appended again and leaves their indices
    // unchanged.
    for (const Rgb &c : palette) seen.insert(packRgb(c));
    for (const RgbaImage &image : images) {
        size_t pixels = size_t(image.width) * size_t(image.height);
        for (size_t i = 0; i < pixels; ++i) {
            if (useAlpha && image.transparent(i)) continue;
            const uint8_t *p = &image.rgba[i * 4];
            if (!seen.insert(packRgb(p)).second) continue;
            // Tested only for a new colour, so a full palette still accepts pixels whose colours
            // it holds. On this fault the colours added so far stay in the palette.
            if (palette.size() == 256) return "more than 256 colours; reduce them first (for example with pnmquant)";
            palette.push_back({p[0], p[1], p[2]});
        }
    }
    return {};
}

std::string paletteFromImage(const RgbaImage &image, std::vector<Rgb> &palette) {
    size_t pixels = size_t(image.width) * size_t(image.height);
    if (pixels > 256) return "a palette holds at most 256 colours, this one " + std::to_string(pixels);
    // Replaces the old entries, but only after the size check. Repeated colours are kept, so each
    // entry's index equals its pixel's position.
    palette.clear();
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t *p = &image.rgba[i * 4];
        palette.push_back({p[0], p[1], p[2]});
    }
    return {};
}

std::string mapPixels(const RgbaImage &image, const PaletteIndex &index, bool useAlpha, uint8_t transparentIndex,
                      std::vector<uint8_t> &pixels) {
    pixels.resize(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Comes before the lookup, so the colour stored under a transparent pixel need not be in
        // the palette.
        if (useAlpha && image.transparent(i)) {
            pixels[i] = transparentIndex;
            continue;
        }
        const uint8_t *p = &image.rgba[i * 4];
        std::optional<uint8_t> found = index.find(packRgb(p));
        if (!found) {
            // Holds '#', six hex digits and the terminating zero; a packed colour never needs more
            // than 24 bits.
            char colour[8];
            snprintf(colour, sizeof colour, "#%06x", unsigned(packRgb(p)));
            return "colour " + std::string(colour) + " at " + std::to_string(i % size_t(image.width)) + "," +
                   std::to_string(i / size_t(image.width)) + " is not in the palette";
        }
        pixels[i] = *found;
    }
    return {};
}

int planesFor(size_t colours) {
    // Five colours need 3 planes, as 4 < 5 <= 8. The count stops at 8 even for more than 256
    // colours, so callers must check the fit.
    int planes = 1;
    while (planes < 8 && (size_t(1) << planes) < colours) ++planes;
    return planes;
}

std::optional<Rgb> parseHexColour(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    uint32_t v = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        // Each digit shifts the earlier ones up four bits, so "ff8000" ends as 0xff8000 and splits
        // into 255, 128, 0.
        v = v << 4 | uint32_t(digit);
    }
    return Rgb{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

} // namespace tools
