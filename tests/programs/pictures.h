// Pictures as 8-bit RGB, from the captures (PNG) and from the independent decoders (netpbm's
// ilbmtoppm, ffmpeg), and their comparison.
#ifndef TESTS_PROGRAMS_PICTURES_H
#define TESTS_PROGRAMS_PICTURES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3, row by row
};

// The path of a program found in PATH; fails the test and gives "" when there is none.
std::string toolPath(const std::string &name);

RgbPicture readPng(const std::string &path);          // fails the test on a bad file
RgbPicture parsePpm(const std::string &bytes);        // P6, any maxval up to 255 (scaled to 255)
std::string ppmBytes(const RgbPicture &picture);      // P6, maxval 255

// What the display makes of colours held in 12-bit registers: every gun cut to its top 4 bits,
// then widened to 8 by ×17.
RgbPicture onTwelveBits(const RgbPicture &picture);

// ilbmtoppm's rendering of an ILBM file (its display modes included).
RgbPicture ilbmToPpm(const std::string &path);

// ffmpeg's frames of an ANIM, one a picture, as it decodes them (every frame kept).
std::vector<RgbPicture> ffmpegFrames(const std::string &path, int width, int height);

// Equal size, and every gun of every pixel within `tolerance` of the expected one; otherwise the
// first differing pixel and how many differ.
testing::AssertionResult samePicture(const RgbPicture &expected, const RgbPicture &actual, int tolerance = 0);

#endif
