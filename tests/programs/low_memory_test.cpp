// The programs under an address space limit (ulimit -v) from too small for the arena to enough
// for the whole run: at every limit the run ends by itself, with one line about memory and exit
// code 1, or normally; never an abort or a signal.
#include "programs/iff_fixtures.h"
#include "support/file_io.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

TEST(LowMemory, EveryLimitAcrossTheBandEndsCleanly) {
#if defined(VELLUM_TEST_EMULATOR)
    GTEST_SKIP() << "under " VELLUM_TEST_EMULATOR " the limit bounds the emulator's own address space";
#endif
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the shadow memory alone outgrows any such limit";
#endif
    constexpr int kLowMemoryExitCode = 1;
    // The 256 MiB arena cannot be mapped at the lowest limit; the highest is enough for a run.
    constexpr unsigned kFromKiB = 256 << 10, kToKiB = 400 << 10, kStepKiB = 512;
    const std::regex oneLine("^[a-z0-9 -]+: [^\n]*not enough memory[^\n]*\\(is the address space limited, ulimit "
                             "-v\\?\\)\n$");
    ScratchDir scratch;
    const std::string picture = scratch.write("picture.iff", ilbmFile(coveringFrame(1, 320, 200)));
    std::vector<iffwrite::Picture> frames;
    for (int k = 1; k <= 4; ++k) frames.push_back(coveringFrame(k, 320, 200));
    const std::string anim = scratch.write("anim.anim", animFile(frames, iffwrite::DeltaOptions{}));
    const std::string folder = scratch.file("capture");
    struct Case {
        const char *program;
        std::vector<std::string> arguments;
        bool capture; // the pictures into a capture folder too: its writers' threads and buffers
    } cases[] = {{"stillview", {picture}, false},
                 {"flipbook", {anim, "0"}, false},
                 {"stillview", {picture}, true},
                 {"flipbook", {anim, "0"}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.capture ? " capturing" : ""));
        bool ranOut = false, ran = false;
        for (unsigned limit = kFromKiB; limit <= kToKiB; limit += kStepKiB) {
            std::vector<std::string> argv = {"sh",
                                             "-c",
                                             "ulimit -v " + std::to_string(limit) + " && exec \"$@\"",
                                             "sh",
                                             "timeout",
                                             "60",
                                             builtProgram(c.program)};
            argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
            if (c.capture) {
                std::filesystem::remove_all(folder);
                std::filesystem::create_directory(folder);
            }
            const ProcessResult run = runProcess(
                argv, {"AMIHOST_OPTIONS=display=headless:cpu=interpreter:break=wait:button_after=2" +
                       (c.capture ? ":capture=" + folder : std::string())});
            SCOPED_TRACE("ulimit -v " + std::to_string(limit));
            if (run.exitCode == 0) {
                ran = true;
                continue;
            }
            for (const std::string &name : c.capture ? namesIn(folder) : std::vector<std::string>{})
                EXPECT_TRUE(name.starts_with("front-") || name.starts_with("display-")) << "left behind: " << name;
            ranOut = true;
            EXPECT_EQ(run.exitCode, kLowMemoryExitCode) << run.err;
            EXPECT_TRUE(std::regex_search(run.err, oneLine)) << run.err;
        }
        EXPECT_TRUE(ranOut) << "the lowest limit was enough: the band lies lower";
        EXPECT_TRUE(ran) << "the highest limit was too low: the band lies higher";
    }
}
