/*
 * Defines the shared picture options and works out what they imply. The handlers only store into
 * the caller's PictureOptions, so loadPaletteFile and resolvePlanes give the right result only
 * after the command line is parsed. resolvePlanes also needs the size of the finished palette.
 */
#include "tools/common/picture_options.h"

#include "tools/common/image_file.h"
#include "tools/common/palette_map.h"

namespace tools {

const char kPictureOptionsHelp[] =
    "  --planes N        bitplanes, 1 to 8 (default: the fewest that index the palette)\n"
    "  --palette FILE    take the palette from FILE, a picture whose pixels, row by row,\n"
    "                    are the entries; every colour of the input must be among them\n"
    "  --compress MODE   BODY (in an ANIM the first picture's): byterun1 (default) or none\n"
    "  --camg WORD       add a CAMG chunk with this display mode word (e.g. 0x8000, hires)\n";

// The handlers hold a reference to `o`, which must stay in place for as long as they may be
// called.
std::vector<CommandOption> pictureCommandOptions(PictureOptions &o) {
    return {
        {"--planes", true, numberInto(o.planes, 1, 8)},
        {"--palette", true,
         [&o](std::string_view v) {
             o.paletteFile = std::string(v);
             return std::string();
         }},
        {"--compress", true,
         [&o](std::string_view v) -> std::string {
             if (v == "none") o.compression = iffwrite::Compression::none;
             else if (v == "byterun1") o.compression = iffwrite::Compression::byteRun1;
             else return quoted(v) + " is neither none nor byterun1";
             return {};
         }},
        {"--camg", true,
         [&o](std::string_view v) -> std::string {
             // Being optional, camg tells a given word of 0 from no option at all.
             std::optional<int64_t> n = parseNumber(v, 0, 0xffffffff);
             if (!n) return quoted(v) + " is not a 32-bit word";
             o.camg = uint32_t(*n);
             return {};
         }},
    };
}

std::string loadPaletteFile(const PictureOptions &o, std::vector<iffwrite::Rgb> &palette) {
    if (o.paletteFile.empty()) return {};
    RgbaImage image;
    if (std::string fault = readImage(o.paletteFile, image); !fault.empty()) return fault;
    // paletteFromImage knows no file name, so it is added here; readImage's faults already carry
    // it.
    if (std::string fault = paletteFromImage(image, palette); !fault.empty()) return o.paletteFile + ": " + fault;
    return {};
}

std::string resolvePlanes(const PictureOptions &o, size_t paletteSize, int &planes) {
    // 0 can only mean "not asked for", as --planes accepts 1 to 8.
    planes = o.planes ? o.planes : planesFor(paletteSize);
    // 5 planes index 32 entries, so a palette of 33 fails with --planes 5.
    if (paletteSize > (size_t(1) << planes))
        return "the palette has " + std::to_string(paletteSize) + " colours, more than " + std::to_string(planes) +
               " planes can index";
    return {};
}

} // namespace tools
