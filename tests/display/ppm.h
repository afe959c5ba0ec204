// Pictures read back with netpbm (pngtopnm), independent of the display's own PNG writer.
#ifndef TESTS_DISPLAY_PPM_H
#define TESTS_DISPLAY_PPM_H

#include <stdint.h>
#include <stdio.h>
#include <string>
#include <vector>

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, row by row
    uint32_t at(unsigned x, unsigned y) const { return pixels.at(size_t(y) * width + x); }
};

// Parses a binary PPM (P6, maxval 255). False on anything else.
inline bool parsePpm(const std::string &data, Picture &out) {
    unsigned maxval = 0;
    int consumed = 0;
    if (sscanf(data.c_str(), "P6 %u %u %u%n", &out.width, &out.height, &maxval, &consumed) != 3 || maxval != 255)
        return false;
    size_t at = size_t(consumed) + 1; // one whitespace byte after maxval
    size_t count = size_t(out.width) * out.height;
    if (data.size() < at + 3 * count) return false;
    out.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        auto byte = [&](size_t k) { return uint32_t(uint8_t(data[at + 3 * i + k])); };
        out.pixels[i] = byte(0) << 16 | byte(1) << 8 | byte(2);
    }
    return true;
}

// Runs a command that writes one binary PPM to its standard output and reads the picture.
inline bool readPpmFrom(const std::string &command, Picture &out) {
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string data;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) data.append(buffer, n);
    return pclose(pipe) == 0 && parsePpm(data, out);
}

// Reads a PNG file through pngtopnm. False when it is missing or not a picture.
inline bool readPng(const std::string &path, Picture &out) {
    return readPpmFrom("pngtopnm '" + path + "' 2>/dev/null", out);
}

#endif
