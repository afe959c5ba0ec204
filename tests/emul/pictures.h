// Test support: RGB pictures, as netpbm and ffmpeg write them and as the hardware shows a
// bitmap through its colour registers.
#ifndef TESTS_EMUL_PICTURES_H
#define TESTS_EMUL_PICTURES_H

#include "arena_objects.h"

#include <stdint.h>
#include <string>
#include <vector>

namespace emultest {

struct Rgb {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> pixels; // 3 bytes a pixel, row by row

    bool operator==(const Rgb &) const = default;
};

// A file's bytes ("" when it cannot be read).
std::string fileBytes(const std::string &path);

// The full path of a program found on PATH (netpbm's, ffmpeg); empty when there is none.
std::string programPath(const std::string &name);

// A fresh folder for this test's files (tests run in parallel), removed by the caller.
std::string scratchFolder();

// A big-endian word of a file's bytes.
uint32_t be32(const std::string &bytes, size_t at);

// Offset of the header of the first chunk `id` inside the FORM at `form` of an IFF file;
// npos when there is none. Walks the chunks as the IFF rules lay them out (lengths padded to
// even), never past the FORM or the file.
size_t chunkOffset(const std::string &file, const char *id, size_t form = 0);

// A binary PPM (P6, maxval 255). False when `bytes` is not one.
bool parsePpm(const std::string &bytes, Rgb &out);
std::string ppmBytes(const Rgb &picture);

// Raw rgb24 frames one after the other (ffmpeg -f rawvideo -pix_fmt rgb24).
std::vector<Rgb> splitFrames(const std::string &raw, unsigned width, unsigned height);

// How the hardware turns a pixel's planes into a colour.
enum class DisplayMode { Plain, ExtraHalfbrite, Ham6 };

// The bitmap as the display shows it: 12-bit registers widened by x17; extra-half-brite
// entries 32-63 are registers 0-31 at half brightness; HAM6 starts each row from register 0
// and a modify replaces one 4-bit gun.
Rgb render(const ArenaBitMap &bitmap, const ArenaColorTable &colors, DisplayMode mode);

// How ilbmtoppm shows an ILBM form: HAM6 when its CAMG says HAM and it has six planes;
// extra-half-brite when CAMG says so and the colour map holds only registers 0-31 (files
// with 64 entries are shown through them); otherwise through the colour map as it is.
DisplayMode netpbmDisplayMode(const std::string &file, size_t form, unsigned planes);

// Each gun cut to its top four bits: what a 12-bit colour register can hold.
Rgb twelveBit(const Rgb &picture);

// The first pixel where two pictures of one size differ, as "(x, y): r g b vs r g b"; empty
// when they are the same.
std::string firstDifference(const Rgb &a, const Rgb &b);

} // namespace emultest

#endif
