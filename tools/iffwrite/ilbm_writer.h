// Pictures as FORM ILBM, PBM or ACBM: BMHD, CMAP, optional CAMG, extra chunks, then the
// picture data.
//
// BMHD (20 bytes, big-endian):
//   0 width  2 height  4 x  6 y  (16-bit; x, y signed)
//   8 planes  9 masking  10 compression  11 pad
//   12 transparent colour (16-bit)  14 x aspect  15 y aspect  16 page width  18 page height
// CMAP: three bytes (red, green, blue) a colour. CAMG: one 32-bit display mode word.
// ILBM BODY: row by row, plane by plane (then the mask plane with masking 1), each row of a
// plane packed on its own when ByteRun1 is chosen.
// PBM BODY (chunky): row by row, one byte per pixel, its colour index, the row padded to an
// even length; each padded row packed on its own when ByteRun1 is chosen. No mask plane.
// ACBM ABIT (contiguous): plane 0 whole, every row of it, then plane 1, ...; never packed.
#ifndef TOOLS_IFFWRITE_ILBM_WRITER_H
#define TOOLS_IFFWRITE_ILBM_WRITER_H

#include <optional>
#include <stdint.h>
#include <string>
#include <vector>

#include "tools/iffwrite/iff_builder.h"
#include "tools/iffwrite/picture.h"

namespace iffwrite {

enum class Compression : uint8_t { none = 0, byteRun1 = 1 };

enum class Masking : uint8_t {
    none = 0,
    hasMask = 1,          // a mask plane follows the colour planes of each row
    transparentColor = 2, // the BMHD's transparent colour shows the background
};

enum class PictureForm : uint8_t { ilbm, pbm, acbm };

struct Chunk {
    uint32_t id = 0;
    std::vector<uint8_t> contents;
};

struct IlbmOptions {
    PictureForm form = PictureForm::ilbm;
    Compression compression = Compression::byteRun1; // an ACBM takes none only
    Masking masking = Masking::none;
    uint16_t transparentColor = 0; // BMHD field; with hasMask and no mask below, that colour's pixels are transparent
    std::vector<uint8_t> mask;     // hasMask: width * height flags, 0 = transparent; empty: from transparentColor
    std::optional<uint32_t> camg;  // CAMG chunk, when given
    uint8_t xAspect = 10;
    uint8_t yAspect = 11;
    int16_t x = 0, y = 0;           // BMHD position
    int16_t pageWidth = 0;          // 0: the picture's width
    int16_t pageHeight = 0;         // 0: the picture's height
    std::vector<Chunk> extraChunks; // written after CAMG, before BODY
};

struct BitmapHeader {
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    uint8_t planes = 0, masking = 0, compression = 0, pad = 0;
    uint16_t transparentColor = 0;
    uint8_t xAspect = 0, yAspect = 0;
    int16_t pageWidth = 0, pageHeight = 0;
};

// Empty when the picture and options can be written in their form; otherwise the fault.
std::string checkIlbm(const Picture &picture, const IlbmOptions &options);

// The pieces, for callers that assemble files of their own. The picture and options must pass
// checkIlbm.
BitmapHeader headerFor(const Picture &picture, const IlbmOptions &options);
std::vector<uint8_t> encodeBmhd(const BitmapHeader &header);
std::vector<uint8_t> encodeCmap(const std::vector<Rgb> &palette);
// The picture data of the options' form: an ILBM or PBM BODY, an ACBM ABIT.
std::vector<uint8_t> encodeBody(const Picture &picture, const IlbmOptions &options);

// BMHD, CMAP, CAMG, the extra chunks and BODY (ABIT) into the open FORM of `iff`.
void appendIlbmChunks(IffBuilder &iff, const Picture &picture, const IlbmOptions &options);

// A whole "FORM ILBM" (or "FORM PBM ", "FORM ACBM", as the options say). Returns empty and
// fills `out`, or returns the fault and leaves `out` alone.
[[nodiscard]] std::string writeIlbm(const Picture &picture, const IlbmOptions &options, std::vector<uint8_t> &out);

} // namespace iffwrite

#endif
