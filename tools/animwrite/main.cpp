// animwrite: a list of pictures of one size to an IFF ANIM file.
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/file_io.h"
#include "tools/common/image_file.h"
#include "tools/common/palette_map.h"
#include "tools/common/picture_options.h"
#include "tools/iffwrite/anim_writer.h"

namespace {

// Put before every message on standard error; the tests look for "animwrite: " there.
constexpr char kTool[] = "animwrite";

// The first of three texts that --help prints in a row, before the shared picture options and
// kOwnHelp. The empty line at its end separates it from them.
const char kUsage[] = "usage: animwrite [options] OUTPUT FRAME...\n"
                      "Writes the pictures FRAME... (PPM, PGM, PBM, PAM or PNG, all of one size) as the IFF\n"
                      "ANIM file OUTPUT: the first as a full picture, each further one as a delta against the\n"
                      "picture two frames back. The palette holds the colours of all frames in order of first\n"
                      "appearance (at most 256); alpha is ignored. An OUTPUT that is a picture, or one of\n"
                      "the FRAMEs, is refused and left as it is.\n"
                      "\n";

const char kOwnHelp[] = "  --op N            delta operation: 5 byte columns (default); 7 word or long columns,\n"
                        "                    ops and data in separate lists; 8 the same with data inline;\n"
                        "                    3 (2) offsets and runs of words (longs); 4 entries of words or\n"
                        "                    longs, down or along, whichever is smaller; l entries of words\n"
                        "                    down; e (d) counted entries of words (longs) down; J walls and\n"
                        "                    piles of bytes\n"
                        "  --long            operations 4, 7 and 8: 32-bit items instead of 16-bit\n"
                        "  --xor             operations 4, 5 and J: deltas are XORed into the picture\n"
                        "  --wrap            append two frames repeating the first two, so that a player\n"
                        "                    looping back to the third frame loops seamlessly\n"
                        "  --reltime N       time of each frame in 1/60 s (ANHD reltime, default 1)\n"
                        "  --help            show this text\n";

// Filled by the option callbacks while the command line is parsed. `anim.first` is the exception:
// run copies the compression and CAMG value into it from `picture` just before writing.
struct Settings {
    tools::PictureOptions picture;
    iffwrite::AnimOptions anim;
    bool help = false;
};

// The callbacks keep references into `s`, so it must outlive the returned list and must not move.
// Each returns an empty string for success or the text of the fault.
std::vector<tools::CommandOption> commandOptions(Settings &s) {
    // The inner lambda refers to the Settings member itself and not to the parameter, so it stays
    // valid after `flag` has returned.
    auto flag = [](bool &target) {
        return [&target](std::string_view) {
            target = true;
            return std::string();
        };
    };
    std::vector<tools::CommandOption> all = tools::pictureCommandOptions(s.picture);
    all.push_back({"--op", true, [&s](std::string_view v) -> std::string {
                       if (!iffwrite::deltaOpNamed(v, s.anim.delta.op))
                           return tools::quoted(v) + " is not 2, 3, 4, 5, 7, 8, J, d, e or l";
                       return {};
                   }});
    all.push_back({"--long", false, flag(s.anim.delta.longData)});
    all.push_back({"--xor", false, flag(s.anim.delta.xorMode)});
    all.push_back({"--wrap", false, flag(s.anim.wrapFrames)});
    all.push_back({"--reltime", true, tools::numberInto(s.anim.relTime, 0, 0xffffffff)});
    all.push_back({"--help", false, flag(s.help)});
    return all;
}

// Everything is checked, read and encoded in memory before OUTPUT is written, so any earlier
// failure leaves an existing file as it was.
int run(int argc, char **argv) {
    Settings s;
    std::vector<std::string> args;
    std::vector<tools::CommandOption> options = commandOptions(s);
    const char *const help[] = {kUsage, tools::kPictureOptionsHelp, kOwnHelp};
    // A value here is the exit code of a run that is already over, by a fault or by --help. It is
    // tested before the arguments are counted, so --help works alone.
    if (auto done = tools::startTool(kTool, argc, argv, options, s.help, help, args)) return *done;
    if (args.size() < 2) return tools::fail(kTool, "needs OUTPUT and at least one FRAME (see --help)");
    // This goes before the picture test because an OUTPUT that is also a frame would usually fail
    // both, and this message names the actual mistake.
    for (size_t k = 1; k < args.size(); ++k)
        if (tools::sameFile(args[0], args[k]))
            return tools::fail(kTool, args[0] + " is a FRAME too: OUTPUT, the animation, comes first (see --help)");
    // Catches a forgotten OUTPUT: in "animwrite a.ppm b.ppm" the first frame has slipped into its
    // place.
    if (tools::isPictureFile(args[0]))
        return tools::fail(kTool, args[0] + " is a picture, not an animation: OUTPUT comes first (see --help)");
    // Operation, --long and --xor may come in any order and are each valid alone, so their
    // combination can be judged only once the whole line is parsed.
    if (std::string fault = iffwrite::checkDelta(s.anim.delta); !fault.empty()) return tools::fail(kTool, fault);

    // All images are held at once because the common palette is collected from all of them before
    // the first can be mapped. Image k comes from args[k + 1], as args[0] is OUTPUT.
    std::vector<tools::RgbaImage> images(args.size() - 1);
    for (size_t k = 0; k < images.size(); ++k) {
        if (std::string fault = tools::readImage(args[k + 1], images[k]); !fault.empty())
            return tools::fail(kTool, fault);
        if (images[k].width != images[0].width || images[k].height != images[0].height)
            return tools::fail(kTool, args[k + 1] + ": " + std::to_string(images[k].width) + "x" +
                                          std::to_string(images[k].height) + ", but the first frame is " +
                                          std::to_string(images[0].width) + "x" + std::to_string(images[0].height));
    }

    std::vector<iffwrite::Rgb> palette;
    std::string fault = s.picture.paletteFile.empty() ? tools::collectColours(images, false, palette)
                                                      : tools::loadPaletteFile(s.picture, palette);
    if (!fault.empty()) return tools::fail(kTool, fault);
    int planes = 0;
    if (fault = tools::resolvePlanes(s.picture, palette.size(), planes); !fault.empty())
        return tools::fail(kTool, fault);

    // Every frame gets the same palette and number of planes. An index then means the same colour
    // throughout, which the deltas between frames depend on.
    std::vector<iffwrite::Picture> frames(images.size());
    tools::PaletteIndex index(palette);
    for (size_t k = 0; k < images.size(); ++k) {
        frames[k] = iffwrite::Picture(images[k].width, images[k].height, planes);
        frames[k].palette = palette;
        if (fault = tools::mapPixels(images[k], index, false, 0, frames[k].pixels); !fault.empty())
            return tools::fail(kTool, args[k + 1] + ": " + fault);
    }

    s.anim.first.compression = s.picture.compression;
    s.anim.first.camg = s.picture.camg;
    std::vector<uint8_t> bytes;
    if (fault = iffwrite::writeAnim(frames, s.anim, bytes); !fault.empty()) return tools::fail(kTool, fault);
    if (fault = tools::writeFileReplacing(args[0], bytes); !fault.empty()) return tools::fail(kTool, fault);
    // Only a warning: the file is already written and the exit code stays 0.
    tools::warnIfTooLargeToShow(kTool, args[0], bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv) { return run(argc, argv); }
