/*
 * Turns planar pixels and 12-bit colour registers into RGB bytes that can be compared with other
 * decoders' pictures. The display mode is chosen from the CAMG and CMAP chunks of one form, and it
 * decides how each pixel's index is read.
 */
#include "pictures.h"

#include "support/iff_build.h"

namespace emultest {

size_t chunkOffset(const Bytes &file, const char *id, size_t form) {
    const std::optional<IffChunk> chunk = firstChunk(file, form, id4(id));
    return chunk ? chunk->offset : std::string::npos;
}

DisplayMode netpbmDisplayMode(const Bytes &file, size_t form, unsigned planes) {
    const size_t camg = chunkOffset(file, "CAMG", form), cmap = chunkOffset(file, "CMAP", form);
    // Chunk data starts 8 bytes past the offset and the size field 4 past it, so a 96-byte map has
    // 32 colours. A missing chunk counts as 0.
    const uint32_t modes = camg == std::string::npos ? 0 : be32(file, camg + 8);
    const uint32_t colors = cmap == std::string::npos ? 0 : be32(file, cmap + 4) / 3;
    if ((modes & 0x0800) && planes == 6) return DisplayMode::Ham6;
    if ((modes & 0x0080) && colors <= 32) return DisplayMode::ExtraHalfbrite;
    return DisplayMode::Plain;
}

RgbPicture render(const ArenaBitMap &bitmap, const ArenaColorTable &colors, DisplayMode mode) {
    RgbPicture out{int(bitmap.width()), int(bitmap.height()), {}};
    out.rgb.reserve(size_t(out.width) * size_t(out.height) * 3);
    for (unsigned y = 0; y < bitmap.height(); ++y) {
        unsigned gun[3] = {unsigned(colors[0] >> 8 & 15), unsigned(colors[0] >> 4 & 15), unsigned(colors[0] & 15)};
        for (unsigned x = 0; x < bitmap.width(); ++x) {
            unsigned index = bitmap.pixel(x, y);
            unsigned rgb[3];
            // Control bits 00 take the other branch, which loads all three guns for later
            // modifies. Index 0x2A has control 2: red becomes 10, shown as 170.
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
                    // Halved before widening: gun 15 gives 7, shown as 119.
                    if (mode == DisplayMode::ExtraHalfbrite && index >= 32) rgb[i] = (value[i] >> 1) * 17;
                }
            }
            for (unsigned v : rgb) out.rgb.push_back(uint8_t(v));
        }
    }
    return out;
}

} // namespace emultest
