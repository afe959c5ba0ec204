// From RGB pictures to colour indices: collecting a palette and mapping pixels onto it.
#ifndef TOOLS_COMMON_PALETTE_MAP_H
#define TOOLS_COMMON_PALETTE_MAP_H

#include <optional>
#include <span>
#include <stdint.h>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/common/image_file.h"
#include "tools/iffwrite/picture.h"

namespace tools {

inline uint32_t packRgb(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline uint32_t packRgb(iffwrite::Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Looks colours up in a palette; the first entry of a colour wins. Entries before `from` are
// left out (a reserved transparent entry whose colour opaque pixels must not take).
class PaletteIndex {
  public:
    explicit PaletteIndex(const std::vector<iffwrite::Rgb> &palette, size_t from = 0);
    std::optional<uint8_t> find(uint32_t rgb) const;

  private:
    std::unordered_map<uint32_t, uint8_t> index_;
};

// Appends to `palette` the colours of the images' opaque pixels that it lacks, in order of
// first appearance (alpha is ignored when `useAlpha` is false). Fails beyond 256 colours.
[[nodiscard]] std::string collectColours(std::span<const RgbaImage> images, bool useAlpha,
                                         std::vector<iffwrite::Rgb> &palette);

// The palette given by a picture file: its pixels, row by row, are the entries (at most 256).
[[nodiscard]] std::string paletteFromImage(const RgbaImage &image, std::vector<iffwrite::Rgb> &palette);

// Colour indices of the image's pixels; transparent ones (when `useAlpha`) get
// `transparentIndex`. Fails naming the first pixel whose colour is not in the palette.
[[nodiscard]] std::string mapPixels(const RgbaImage &image, const PaletteIndex &index, bool useAlpha,
                                    uint8_t transparentIndex, std::vector<uint8_t> &pixels);

// Fewest planes that index `colours` entries (at least 1).
int planesFor(size_t colours);

// Parses "#rrggbb" or "rrggbb".
std::optional<iffwrite::Rgb> parseHexColour(std::string_view text);

} // namespace tools

#endif
