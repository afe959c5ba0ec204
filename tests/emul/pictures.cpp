#include "pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctype.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace emultest {
namespace {

// The next header field of a PPM: skips white space and comments.
bool ppmNumber(const std::string &bytes, size_t &at, unsigned &value) {
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') ++at;
        } else if (isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        } else {
            break;
        }
    }
    if (at >= bytes.size() || !isdigit(static_cast<unsigned char>(bytes[at]))) return false;
    value = 0;
    while (at < bytes.size() && isdigit(static_cast<unsigned char>(bytes[at]))) value = value * 10 + unsigned(bytes[at++] - '0');
    return true;
}

} // namespace

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string programPath(const std::string &name) {
    const char *path = getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

std::string scratchFolder() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                ("emul-" + std::to_string(getpid()) + "-" + test->test_suite_name() + "-" + test->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

uint32_t be32(const std::string &bytes, size_t at) {
    if (at + 4 > bytes.size()) return 0;
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

size_t chunkOffset(const std::string &file, const char *id, size_t form) {
    const size_t end = std::min(file.size(), form + 8 + size_t(be32(file, form + 4)));
    for (size_t at = form + 12; at + 8 <= end; at += 8 + ((size_t(be32(file, at + 4)) + 1) & ~size_t(1)))
        if (file.compare(at, 4, id) == 0) return at;
    return std::string::npos;
}

DisplayMode netpbmDisplayMode(const std::string &file, size_t form, unsigned planes) {
    const size_t camg = chunkOffset(file, "CAMG", form), cmap = chunkOffset(file, "CMAP", form);
    const uint32_t modes = camg == std::string::npos ? 0 : be32(file, camg + 8);
    const uint32_t colors = cmap == std::string::npos ? 0 : be32(file, cmap + 4) / 3;
    if ((modes & 0x0800) && planes == 6) return DisplayMode::Ham6;
    if ((modes & 0x0080) && colors <= 32) return DisplayMode::ExtraHalfbrite;
    return DisplayMode::Plain;
}

bool parsePpm(const std::string &bytes, Rgb &out) {
    size_t at = 2;
    unsigned maxval = 0;
    if (bytes.compare(0, 2, "P6") != 0 || !ppmNumber(bytes, at, out.width) || !ppmNumber(bytes, at, out.height) ||
        !ppmNumber(bytes, at, maxval) || maxval != 255 || at >= bytes.size())
        return false;
    ++at; // the one white-space byte before the samples
    size_t size = size_t(out.width) * out.height * 3;
    if (bytes.size() - at < size) return false;
    out.pixels.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return true;
}

std::string ppmBytes(const Rgb &picture) {
    std::string header = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    return header + std::string(picture.pixels.begin(), picture.pixels.end());
}

std::vector<Rgb> splitFrames(const std::string &raw, unsigned width, unsigned height) {
    std::vector<Rgb> frames;
    size_t size = size_t(width) * height * 3;
    for (size_t at = 0; size && at + size <= raw.size(); at += size)
        frames.push_back(Rgb{width, height, std::vector<uint8_t>(raw.begin() + long(at), raw.begin() + long(at + size))});
    return frames;
}

Rgb render(const ArenaBitMap &bitmap, const ArenaColorTable &colors, DisplayMode mode) {
    Rgb out{bitmap.width(), bitmap.height(), {}};
    out.pixels.reserve(size_t(out.width) * out.height * 3);
    for (unsigned y = 0; y < bitmap.height(); ++y) {
        unsigned gun[3] = {unsigned(colors[0] >> 8 & 15), unsigned(colors[0] >> 4 & 15), unsigned(colors[0] & 15)};
        for (unsigned x = 0; x < bitmap.width(); ++x) {
            unsigned index = bitmap.pixel(x, y);
            unsigned rgb[3];
            if (mode == DisplayMode::Ham6 && (index >> 4) != 0) {
                static const int kGun[4] = {-1, 2, 0, 1}; // 01 blue, 10 red, 11 green
                gun[kGun[index >> 4]] = index & 15;
                for (int i = 0; i < 3; ++i) rgb[i] = gun[i] * 17;
            } else {
                unsigned reg = mode == DisplayMode::ExtraHalfbrite ? index & 31 : index;
                uint16_t c = colors[reg];
                unsigned value[3] = {unsigned(c >> 8 & 15), unsigned(c >> 4 & 15), unsigned(c & 15)};
                for (int i = 0; i < 3; ++i) {
                    gun[i] = value[i];
                    rgb[i] = value[i] * 17;
                    if (mode == DisplayMode::ExtraHalfbrite && index >= 32) rgb[i] = (value[i] >> 1) * 17;
                }
            }
            for (unsigned v : rgb) out.pixels.push_back(uint8_t(v));
        }
    }
    return out;
}

Rgb twelveBit(const Rgb &picture) {
    Rgb out = picture;
    for (uint8_t &v : out.pixels) v = uint8_t(v >> 4);
    return out;
}

std::string firstDifference(const Rgb &a, const Rgb &b) {
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (size_t i = 0; i + 2 < a.pixels.size(); i += 3) {
        if (a.pixels[i] == b.pixels[i] && a.pixels[i + 1] == b.pixels[i + 1] && a.pixels[i + 2] == b.pixels[i + 2])
            continue;
        char text[96];
        snprintf(text, sizeof text, "(%zu, %zu): %u %u %u vs %u %u %u", i / 3 % a.width, i / 3 / a.width, a.pixels[i],
                 a.pixels[i + 1], a.pixels[i + 2], b.pixels[i], b.pixels[i + 1], b.pixels[i + 2]);
        return text;
    }
    return "";
}

} // namespace emultest
