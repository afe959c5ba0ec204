// Pictures as 8-bit RGB: read from netpbm files and PNG captures, made by the independent
// decoders (netpbm's ilbmtoppm, ffmpeg) run as programs, and compared.
#ifndef TESTS_SUPPORT_PICTURES_H
#define TESTS_SUPPORT_PICTURES_H

#include "support/file_io.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdint.h>
#include <string>
#include <string_view>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // width * height * 3, row by row

    bool operator==(const RgbPicture &) const = default;
    // The pixel as 0x00RRGGBB.
    uint32_t colourAt(int x, int y) const {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return uint32_t(rgb.at(at)) << 16 | uint32_t(rgb.at(at + 1)) << 8 | rgb.at(at + 2);
    }
};

// A binary netpbm picture: P6 (any maxval up to 255, scaled to 255), P5 (grey) or P4 (bits; 1
// is black). Nothing when the bytes are none of these or are cut short.
std::optional<RgbPicture> parseNetpbm(std::string_view bytes);
inline std::optional<RgbPicture> parseNetpbm(const Bytes &bytes) {
    return parseNetpbm(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}
std::string ppmBytes(const RgbPicture &picture); // P6, maxval 255

RgbPicture readPng(const std::string &path); // fails the test on a missing or bad file

// netpbm's rendering of an ILBM file (its display modes included), and netpbm's ILBM of a PPM
// file; a failure of the program fails the test.
RgbPicture ilbmToPpm(const std::string &path, const std::vector<std::string> &options = {});
Bytes ppmToIlbm(const std::string &ppmPath, const std::vector<std::string> &options = {});
// ffmpeg's frames of an ANIM (or its one picture of a still), as it decodes them, every frame kept:
// as pictures of width x height, or as their RGB bytes one frame after the other. A failure of
// ffmpeg fails the test.
std::vector<RgbPicture> ffmpegFrames(const std::string &path, int width, int height);
Bytes ffmpegRgb(const std::string &path);

// What the display makes of colours held in 12-bit registers: every gun cut to its top 4 bits,
// then widened to 8 by ×17.
RgbPicture onTwelveBits(const RgbPicture &picture);

// Equal size, and every gun of every pixel within `tolerance` of the expected one; otherwise the
// first differing pixel and how many differ.
testing::AssertionResult samePicture(const RgbPicture &expected, const RgbPicture &actual, int tolerance = 0);

#endif
