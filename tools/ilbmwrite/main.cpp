// ilbmwrite: a PPM, PGM, PBM, PAM or PNG picture to an IFF ILBM (or PBM, ACBM) file.
#include <optional>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/file_io.h"
#include "tools/common/image_file.h"
#include "tools/common/palette_map.h"
#include "tools/common/picture_options.h"
#include "tools/iffwrite/ilbm_writer.h"

namespace {

// Turns a true-colour picture into palette indices and stores it as an IFF file. Option callbacks
// fill one Settings object, which run() then uses: it reads the image, has choosePalette settle
// the palette and the transparent entry, derives the plane count, maps the pixels and encodes. The
// order matters, because the plane count depends on the final palette size and the mapping on the
// palette and its reserved entries. Faults travel as non-empty strings, and the output is written
// only once the whole file stands encoded in memory.
constexpr char kTool[] = "ilbmwrite";

const char kUsage[] = "usage: ilbmwrite [options] INPUT OUTPUT\n"
                      "Writes the picture INPUT (PPM, PGM, PBM, PAM or PNG) as the IFF ILBM file OUTPUT (or\n"
                      "as a chunky FORM PBM or a contiguous FORM ACBM). An OUTPUT that is a picture, or the\n"
                      "INPUT, is refused and left as it is.\n"
                      "Each colour of the picture becomes a palette entry, in order of first appearance (at\n"
                      "most 256: reduce larger pictures first, e.g. with pnmquant).\n"
                      "\n";

const char kOwnHelp[] = "  --form FORM       ilbm (default); pbm: one byte per pixel (no mask plane); acbm: whole\n"
                        "                    planes one after the other, never packed (--compress does not apply)\n"
                        "  --mask MODE       none (default); plane: a mask plane after each row's colour planes;\n"
                        "                    colour: the transparent colour shows the background\n"
                        "  --transparent C   the transparent colour: a palette index, or #rrggbb (with the\n"
                        "                    picture's own palette that colour becomes entry 0). Pixels of that\n"
                        "                    colour, and pixels whose alpha is below half, are transparent; without\n"
                        "                    this option such pixels get entry 0, kept apart for them\n"
                        "  --help            show this text\n";

// Filled by the callbacks of commandOptions. The two transparent members stay empty unless
// --transparent is given; if both are set, choosePalette lets the colour win over the index.
struct Settings {
    tools::PictureOptions picture;
    iffwrite::PictureForm form = iffwrite::PictureForm::ilbm;
    iffwrite::Masking masking = iffwrite::Masking::none;
    std::optional<int> transparentIndex;
    std::optional<iffwrite::Rgb> transparentColour;
    bool help = false;
};

// The callbacks capture `s` by reference, so it must outlive the returned vector. Each returns an
// empty string to accept its value, or the text of the fault.
std::vector<tools::CommandOption> commandOptions(Settings &s) {
    std::vector<tools::CommandOption> all = tools::pictureCommandOptions(s.picture);
    all.push_back({"--form", true, [&s](std::string_view v) -> std::string {
                       if (v == "ilbm") s.form = iffwrite::PictureForm::ilbm;
                       else if (v == "pbm") s.form = iffwrite::PictureForm::pbm;
                       else if (v == "acbm") s.form = iffwrite::PictureForm::acbm;
                       else return tools::quoted(v) + " is not ilbm, pbm or acbm";
                       return {};
                   }});
    all.push_back({"--mask", true, [&s](std::string_view v) -> std::string {
                       if (v == "none") s.masking = iffwrite::Masking::none;
                       else if (v == "plane") s.masking = iffwrite::Masking::hasMask;
                       else if (v == "colour" || v == "color") s.masking = iffwrite::Masking::transparentColor;
                       else return tools::quoted(v) + " is not none, plane or colour";
                       return {};
                   }});
    all.push_back({"--transparent", true, [&s](std::string_view v) -> std::string {
                       // A number is tried before a colour. The range here is only the widest
                       // possible one; choosePalette checks the index against the real palette,
                       // which is not known yet.
                       if (std::optional<int64_t> n = tools::parseNumber(v, 0, 255)) {
                           s.transparentIndex = int(*n);
                       } else if (std::optional<iffwrite::Rgb> c = tools::parseHexColour(v)) {
                           s.transparentColour = c;
                       } else {
                           return tools::quoted(v) + " is neither an index 0-255 nor #rrggbb";
                       }
                       return {};
                   }});
    all.push_back({"--help", false, [&s](std::string_view) {
                       s.help = true;
                       return std::string();
                   }});
    return all;
}

// Picks the palette and the transparent entry; `reserved` is how many leading entries opaque
// pixels must not take.
std::string choosePalette(const Settings &s, const tools::RgbaImage &image, std::vector<iffwrite::Rgb> &palette,
                          std::optional<int> &transparent, size_t &reserved) {
    bool hasTransparentPixels = false;
    // Without an alpha channel the condition fails at once, so no pixel is visited and the flag
    // stays false.
    for (size_t i = 0, n = size_t(image.width) * size_t(image.height); i < n && image.hasAlpha; ++i)
        hasTransparentPixels |= image.transparent(i);
    transparent = s.transparentIndex;
    reserved = 0;

    // A palette file fixes the entries and their order, so nothing is added or kept apart: a named
    // colour must already be there, and `reserved` stays 0, which lets opaque pixels share the
    // transparent entry.
    if (!s.picture.paletteFile.empty()) {
        if (std::string fault = tools::loadPaletteFile(s.picture, palette); !fault.empty()) return fault;
        if (s.transparentColour) {
            std::optional<uint8_t> at = tools::PaletteIndex(palette).find(tools::packRgb(*s.transparentColour));
            if (!at) return "the transparent colour is not in the palette";
            transparent = *at;
        }
    } else {
        // Entry 0 is the transparent colour when one is named, or kept apart for transparent
        // pixels (opaque pixels of its colour take an entry of their own).
        if (s.transparentColour) {
            palette.push_back(*s.transparentColour);
            transparent = 0;
        } else if (hasTransparentPixels && !transparent) {
            // Reached only when neither a colour nor an index was given; with an explicit index no
            // extra entry is made.
            transparent = 0;
            reserved = 1;
        }
        // Starts from the named colour, if there is one, so that it keeps entry 0 and is not added
        // twice.
        std::vector<iffwrite::Rgb> colours = palette;
        std::span<const tools::RgbaImage> images(&image, 1);
        if (std::string fault = tools::collectColours(images, true, colours); !fault.empty()) return fault;
        // The kept entry would make 257, one more than an 8-bit index can address.
        if (reserved && colours.size() == 256)
            return "256 colours and transparent pixels: no entry is left for transparency";
        // Rebuilds the palette as the reserved entry, if any, followed by the collected colours.
        // With three opaque colours and some transparent pixels this gives four entries: black at
        // 0 for transparency, the colours at 1 to 3.
        palette.assign(reserved, iffwrite::Rgb{0, 0, 0});
        palette.insert(palette.end(), colours.begin(), colours.end());
    }
    // Matters only with a palette file, as the other branch has already chosen an entry. From here
    // on, a picture with transparent pixels has a transparent entry.
    if (hasTransparentPixels && !transparent) transparent = 0;
    // With 16 entries, index 15 passes and 16 is refused.
    if (transparent && size_t(*transparent) >= palette.size())
        return "transparent index " + std::to_string(*transparent) + " is beyond the palette of " +
               std::to_string(palette.size());
    return {};
}

int run(int argc, char **argv) {
    Settings s;
    std::vector<std::string> args;
    std::vector<tools::CommandOption> options = commandOptions(s);
    const char *const help[] = {kUsage, tools::kPictureOptionsHelp, kOwnHelp};
    // A value here means the run is already over, and it is the exit status; otherwise `args`
    // holds the file names.
    if (auto done = tools::startTool(kTool, argc, argv, options, s.help, help, args)) return *done;
    if (args.size() != 2) return tools::fail(kTool, "needs INPUT and OUTPUT (see --help)");
    if (tools::sameFile(args[0], args[1]))
        return tools::fail(kTool, args[1] + " is the INPUT too: it would be replaced");
    if (tools::isPictureFile(args[1]))
        return tools::fail(kTool, args[1] + " is a picture, not an IFF file: it would be replaced");

    tools::RgbaImage image;
    if (std::string fault = tools::readImage(args[0], image); !fault.empty()) return tools::fail(kTool, fault);

    iffwrite::Picture picture;
    std::optional<int> transparent;
    size_t reserved = 0;
    if (std::string fault = choosePalette(s, image, picture.palette, transparent, reserved); !fault.empty())
        return tools::fail(kTool, args[0] + ": " + fault);
    if (std::string fault = tools::resolvePlanes(s.picture, picture.palette.size(), picture.depth); !fault.empty())
        return tools::fail(kTool, args[0] + ": " + fault);
    picture.width = image.width;
    picture.height = image.height;
    // Leading reserved entries are hidden from the lookup of opaque pixels. An opaque black pixel
    // thus gets its own black entry and not the equally black entry 0, which would make it
    // transparent.
    tools::PaletteIndex index(picture.palette, reserved);
    // The fallback 0 reaches no pixel: choosePalette leaves `transparent` empty only when the
    // picture has no transparent pixels.
    if (std::string fault = tools::mapPixels(image, index, true, uint8_t(transparent.value_or(0)), picture.pixels);
        !fault.empty())
        return tools::fail(kTool, args[0] + ": " + fault);

    iffwrite::IlbmOptions ilbm;
    ilbm.form = s.form;
    // The shared compression setting is overridden for an ACBM, since checkIlbm's rules allow it
    // no packing.
    ilbm.compression = s.form == iffwrite::PictureForm::acbm ? iffwrite::Compression::none : s.picture.compression;
    ilbm.camg = s.picture.camg;
    ilbm.masking = s.masking;
    ilbm.transparentColor = uint16_t(transparent.value_or(0));
    // Flags are 1 for opaque and 0 for transparent, hence the negation: with transparent entry 0,
    // a pixel of index 0 gets 0 and an opaque one of index 5 gets 1. The mask is built even when
    // nothing is transparent, because the writer would derive an empty one from transparentColor,
    // here 0, and cut out the pixels of entry 0.
    if (s.masking == iffwrite::Masking::hasMask) {
        // Transparent: alpha below half, or the transparent entry when there is one.
        ilbm.mask.resize(picture.pixels.size());
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            ilbm.mask[i] = !((image.hasAlpha && image.transparent(i)) ||
                             (transparent && picture.pixels[i] == *transparent));
    }
    std::vector<uint8_t> bytes;
    if (std::string fault = iffwrite::writeIlbm(picture, ilbm, bytes); !fault.empty())
        return tools::fail(kTool, args[0] + ": " + fault);
    if (std::string fault = tools::writeFileReplacing(args[1], bytes); !fault.empty()) return tools::fail(kTool, fault);
    // Only a warning: the file is already written and the exit status stays 0.
    tools::warnIfTooLargeToShow(kTool, args[1], bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv) { return run(argc, argv); }
