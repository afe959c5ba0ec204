// Test plumbing: files served from memory, temporary folders, PPM images, and the independent
// decoders (netpbm's ilbmtoppm and ppmtoilbm, ffmpeg) run as programs.
#ifndef TESTS_LEGACY_CORE_HARNESS_H
#define TESTS_LEGACY_CORE_HARNESS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "iff_build.h"

// Serves bytes as a file to the core for its lifetime.
class ServedFile {
public:
    ServedFile(std::string name, Bytes bytes);
    ~ServedFile();
    ServedFile(const ServedFile &) = delete;
    ServedFile &operator=(const ServedFile &) = delete;
    const char *name() const { return name_.c_str(); }
    const Bytes &bytes() const { return bytes_; }

private:
    std::string name_;
    Bytes bytes_;
};

// An image opened with OpenIFF(name, 0), closed when it goes.
class OpenedImage {
public:
    explicit OpenedImage(const char *name);
    ~OpenedImage();
    OpenedImage(const OpenedImage &) = delete;
    OpenedImage &operator=(const OpenedImage &) = delete;
    uint8_t *get() const { return image_; }
    explicit operator bool() const { return image_ != nullptr; }

private:
    uint8_t *image_;
};

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void writeFile(const std::string &path, const Bytes &bytes);
Bytes readFile(const std::string &path);

struct RgbImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // width * height * 3

    const uint8_t *at(uint32_t x, uint32_t y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
    bool operator==(const RgbImage &) const = default;
};

RgbImage parsePpm(const std::string &bytes); // P6 or P5, maxval 255
std::string ppmOf(const Indexed &picture);
// Colour of each index through an 8-bit palette.
RgbImage colouredBy(const std::vector<uint8_t> &indices, uint32_t width, uint32_t height,
                    const std::vector<Colour> &palette);

// The CMAP of an ILBM file, read straight from its bytes (first FORM's first CMAP).
std::vector<Colour> paletteOfFile(const Bytes &file, size_t formOffset = 0);

// Runs a program; throws with its standard error when it fails. Returns standard output.
std::string runOrThrow(const std::vector<std::string> &argv);

struct Playback {
    uint32_t bytesPerRow = 0, rows = 0; // of the bitmaps; 0: the picture's
    bool singleBuffer = false;          // every frame into one bitmap (deltas against the last)
};

struct Played {
    std::vector<std::vector<uint8_t>> pictures; // indices of each picture, as far as it got
    int32_t error = 0;                          // IFFError at the first failure, else 0
};

// Plays an opened ANIM the way the player does: the first frame into both bitmaps (bitmaps of
// the given size and `depth`), then frame k into the bitmap that holds frame k - 2, up to the
// end of the ANIM or the first position that holds no frame.
Played play(uint8_t *image, uint32_t width, uint32_t height, uint32_t depth, Playback how = {});

RgbImage ilbmToPpm(const std::string &path, const std::vector<std::string> &options = {});
Bytes ppmToIlbm(const std::string &ppmPath, const std::vector<std::string> &options = {});
// Every picture of an ANIM as ffmpeg decodes it.
std::vector<RgbImage> ffmpegFrames(const std::string &path, uint32_t width, uint32_t height);

#endif
