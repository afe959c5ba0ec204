// Test plumbing of the core: files served from memory, opened images, pictures coloured by their
// palettes, and ANIMs played as the player plays them. Files, scratch folders, PPM pictures and
// the independent decoders (netpbm, ffmpeg): tests/support.
#ifndef TESTS_LEGACY_CORE_HARNESS_H
#define TESTS_LEGACY_CORE_HARNESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/file_io.h"
#include "support/iff_build.h"
#include "support/pictures.h"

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

// `file` with `count` empty chunks inserted at offset `at`, inside the FORMs that begin at the
// offsets `forms`, whose lengths grow to hold them.
Bytes withEmptyChunks(Bytes file, size_t at, const std::vector<size_t> &forms, uint32_t count);

// The picture's colours as a PPM (P6).
std::string ppmOf(const Indexed &picture);
// Colour of each index through an 8-bit palette.
RgbPicture colouredBy(const std::vector<uint8_t> &indices, uint32_t width, uint32_t height,
                      const std::vector<Colour> &palette);

// The CMAP of an ILBM file, read straight from its bytes (first FORM's first CMAP).
std::vector<Colour> paletteOfFile(const Bytes &file, size_t formOffset = 0);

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

#endif
