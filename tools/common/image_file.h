// Input pictures of the tools: netpbm (PBM, PGM, PPM plain and raw, PAM) and PNG, as 8-bit
// RGBA. Samples of a larger maxval are scaled to 0-255 with rounding.
#ifndef TOOLS_COMMON_IMAGE_FILE_H
#define TOOLS_COMMON_IMAGE_FILE_H

#include <span>
#include <stdint.h>
#include <string>
#include <vector>

namespace tools {

// Largest picture read, in pixels.
inline constexpr size_t kMaxPixels = size_t(1) << 24;

struct RgbaImage {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;     // the file carries an alpha channel
    std::vector<uint8_t> rgba; // width * height * 4

    const uint8_t *pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    // Alpha below half counts as transparent.
    bool transparent(size_t i) const { return rgba[i * 4 + 3] < 128; }
};

// Decodes a netpbm file's first image. Returns empty or the fault.
[[nodiscard]] std::string decodeNetpbm(std::span<const uint8_t> bytes, RgbaImage &out);

// Decodes a PNG file (when the tools are built with libpng). Returns empty or the fault.
[[nodiscard]] std::string decodePng(std::span<const uint8_t> bytes, RgbaImage &out);

// True when `path` is a regular file that starts as one of the formats above: an input, never
// an output of the tools, which write IFF files only.
[[nodiscard]] bool isPictureFile(const std::string &path);

// Reads a picture file of any of the formats above, told apart by their first bytes.
// Returns empty or the fault, naming the file.
[[nodiscard]] std::string readImage(const std::string &path, RgbaImage &out);

} // namespace tools

#endif
