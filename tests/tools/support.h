// Helpers of the tools' tests: chunks as text and contents, test pictures and masks. Files, scratch folders,
// subprocesses and netpbm pictures: tests/support.
#ifndef TESTS_TOOLS_SUPPORT_H
#define TESTS_TOOLS_SUPPORT_H

#include <filesystem>
#include <optional>
#include <span>
#include <stdint.h>
#include <string>
#include <vector>

#include "support/file_io.h"
#include "support/iff_read.h"
#include "support/pictures.h"
#include "support/process.h"
#include "tools/iffwrite/picture.h"

namespace testing_tools {

// A mask read back from a PBM file, one value a pixel: 1 where it is black (opaque), 0 where
// white (transparent).
std::vector<uint8_t> maskBits(const RgbPicture &mask);

// A chunk of a FORM as the tools' tests look at it: its identifier as text and its contents.
struct ChunkView {
    std::string id;
    std::span<const uint8_t> contents;
};
// The chunks inside the FORM starting at `form` (its type in `type`); nullopt when the
// framing is broken (listChunks, support/iff_read.h, says which).
std::optional<std::vector<ChunkView>> formChunks(std::span<const uint8_t> form, std::string *type);
// The first chunk of those with the identifier `id`, or null.
const ChunkView *findChunk(const std::vector<ChunkView> &chunks, const char *id);

// Palette of 2^depth distinct colours (not all below 16, so no reader takes them for 4-bit).
std::vector<iffwrite::Rgb> testPalette(int depth);

// A picture mixing runs of one colour with noise, from a fixed seed.
iffwrite::Picture patternPicture(int width, int height, int depth, uint32_t seed);

// The RGB bytes of a picture's pixels through its palette.
std::vector<uint8_t> rgbOf(const iffwrite::Picture &picture);

} // namespace testing_tools

#endif
