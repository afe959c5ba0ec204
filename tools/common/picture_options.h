// The options that ilbmwrite and animwrite share: planes, palette file, compression, CAMG.
#ifndef TOOLS_COMMON_PICTURE_OPTIONS_H
#define TOOLS_COMMON_PICTURE_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/iffwrite/ilbm_writer.h"

namespace tools {

struct PictureOptions {
    int planes = 0; // 0: the fewest that hold the palette
    std::string paletteFile;
    iffwrite::Compression compression = iffwrite::Compression::byteRun1;
    std::optional<uint32_t> camg;
};

// The shared options, each storing its value into `options`.
std::vector<CommandOption> pictureCommandOptions(PictureOptions &options);

// Their lines for --help.
extern const char kPictureOptionsHelp[];

// The palette file's entries, when one is given (`palette` is left alone otherwise).
[[nodiscard]] std::string loadPaletteFile(const PictureOptions &options, std::vector<iffwrite::Rgb> &palette);

// The planes to write: the ones asked for, or the fewest that index the palette; fails when
// the palette has more entries than the planes can index.
[[nodiscard]] std::string resolvePlanes(const PictureOptions &options, size_t paletteSize, int &planes);

} // namespace tools

#endif
