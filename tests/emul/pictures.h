// Test support: a bitmap as the hardware shows it through its colour registers, and as netpbm
// shows an ILBM form. RGB pictures, PPM files and the decoders: tests/support.
#ifndef TESTS_EMUL_PICTURES_H
#define TESTS_EMUL_PICTURES_H

#include "arena_objects.h"
#include "support/iff_read.h"
#include "support/pictures.h"

#include <stdint.h>
#include <string>

namespace emultest {

// Offset of the header of the first chunk `id` inside the FORM at `form` of an IFF file;
// npos when there is none (firstChunk, support/iff_read.h).
size_t chunkOffset(const Bytes &file, const char *id, size_t form = 0);

// How the hardware turns a pixel's planes into a colour.
enum class DisplayMode { Plain, ExtraHalfbrite, Ham6 };

// The bitmap as the display shows it: 12-bit registers widened by x17; extra-half-brite
// entries 32-63 are registers 0-31 at half brightness; HAM6 starts each row from register 0
// and a modify replaces one 4-bit gun.
RgbPicture render(const ArenaBitMap &bitmap, const ArenaColorTable &colors, DisplayMode mode);

// How ilbmtoppm shows an ILBM form: HAM6 when its CAMG says HAM and it has six planes;
// extra-half-brite when CAMG says so and the colour map holds only registers 0-31 (files
// with 64 entries are shown through them); otherwise through the colour map as it is.
DisplayMode netpbmDisplayMode(const Bytes &file, size_t form, unsigned planes);

} // namespace emultest

#endif
