// makedemo: writes the demo picture and animation into a folder.
#include <filesystem>
#include <stdio.h>
#include <string>
#include <system_error>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/file_io.h"
#include "tools/iffwrite/anim_writer.h"
#include "tools/iffwrite/ilbm_writer.h"
#include "tools/makedemo/demo.h"

namespace {

// Draws the demo picture and animation, encodes both in memory and only then writes them to the
// folder. An encoding fault therefore leaves no file behind, though the folder may already have
// been made.
constexpr char kTool[] = "makedemo";

const char kUsage[] = "usage: makedemo DIR\n"
                      "Writes into DIR (made if missing) the demo picture demo-picture.iff (384x283, 32\n"
                      "colours, larger than the normal display) and the demo animation demo-anim.anim (320x256,\n"
                      "32 colours, 24 frames of delta operation 5 and the two wrap frames); prints their names.\n";

int run(int argc, char **argv) {
    bool help = false;
    std::vector<std::string> args;
    const tools::CommandOption options[] = {{"--help", false, [&help](std::string_view) {
                                                 help = true;
                                                 return std::string();
                                             }}};
    const char *const helpText[] = {kUsage};
    if (auto done = tools::startTool(kTool, argc, argv, options, help, helpText, args)) return *done;
    if (args.size() != 1) return tools::fail(kTool, "needs DIR (see --help)");
    std::filesystem::path dir(args[0]);
    std::error_code ec;
    // Makes missing parents too. Its return value is false for a folder that already exists, so
    // success is judged by `ec` instead.
    std::filesystem::create_directories(dir, ec);
    if (ec) return tools::fail(kTool, "cannot make " + dir.string() + ": " + ec.message());

    iffwrite::IlbmOptions ilbm;
    ilbm.camg = 0x00021000; // PAL monitor, low resolution
    std::vector<uint8_t> picture;
    if (std::string fault = iffwrite::writeIlbm(demo::sunsetPicture(), ilbm, picture); !fault.empty())
        return tools::fail(kTool, fault);

    iffwrite::AnimOptions anim;
    // The opening frame carries the same display mode and packing as the still picture.
    anim.first = ilbm;
    anim.delta.op = iffwrite::DeltaOp::byteVertical;
    // The 24 frames become one full picture and 25 deltas: 23 for the remaining frames and 2 for
    // the wrap. A loop is 24 deltas of 2 jiffies, 48 in all.
    anim.wrapFrames = true;
    anim.relTime = 2;
    std::vector<uint8_t> animation;
    if (std::string fault = iffwrite::writeAnim(demo::bouncingBallFrames(), anim, animation); !fault.empty())
        return tools::fail(kTool, fault);

    // Holds pointers, so the encoded bytes are not copied; both vectors outlive the loop.
    const std::pair<std::string, const std::vector<uint8_t> *> files[] = {
        {(dir / "demo-picture.iff").string(), &picture}, {(dir / "demo-anim.anim").string(), &animation}};
    for (const auto &[path, bytes] : files) {
        if (std::string fault = tools::writeFileReplacing(path, *bytes); !fault.empty())
            return tools::fail(kTool, fault);
        // Printed after each successful write, so if the second file fails, the first has already
        // been named.
        printf("%s\n", path.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) { return run(argc, argv); }
