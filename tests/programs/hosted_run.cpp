/*
 * Runs one program under the timeout command with its settings in the AMIHOST_OPTIONS environment
 * variable, then turns the trace file and capture folder it leaves behind into values a test can
 * compare. The trace is parsed before runHosted returns, but frontPictures reads the capture
 * folder only when called. The next run with the same scratch folder deletes those captures, so
 * fetch the pictures first. The remaining functions check library calls found in the trace or
 * build the output and ledger a test expects.
 */
#include "programs/hosted_run.h"

#include "support/iff_read.h"
#include "support/tested_cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

std::vector<RgbPicture> HostedRun::frontPictures() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto &entry : fs::directory_iterator(captureDir, error)) {
        std::string name = entry.path().filename().string();
        // Six characters of prefix, four of number and four of suffix make 14. The number itself
        // is checked by the comparison with the expected name below.
        if (name.rfind("front-", 0) == 0 && name.size() == 14 && name.substr(10) == ".png") names.push_back(name);
    }
    // Folder order is unspecified; the zero-padded numbers make name order the capture order.
    std::sort(names.begin(), names.end());
    std::vector<RgbPicture> pictures;
    for (size_t i = 0; i < names.size(); ++i) {
        char expected[32];
        snprintf(expected, sizeof expected, "front-%04zu.png", i + 1);
        EXPECT_EQ(names[i], expected) << "captures are numbered from 0001 without gaps";
        pictures.push_back(readPng(captureDir + "/" + names[i]));
    }
    return pictures;
}

HostedRun runHosted(const ScratchDir &scratch, const std::string &program, const std::vector<std::string> &arguments,
                    const std::vector<std::string> &options, unsigned seconds) {
    HostedRun run;
    std::string trace = scratch.file("trace.txt");
    run.captureDir = scratch.file("capture");
    std::error_code ignored;
    // Results of an earlier run must go, or a run that writes nothing would be judged by them.
    fs::remove_all(run.captureDir, ignored);
    fs::remove(trace, ignored);
    fs::create_directory(run.captureDir);

    std::string settings = "display=headless:" + std::string(testedCpuOption()) + ":trace=" + trace +
                           ":capture=" + run.captureDir;
    for (const std::string &option : options) settings += ":" + option;

    // timeout runs the program under the name it is given, so argv[0] stays the program's path.
    std::vector<std::string> argv = {"timeout", std::to_string(seconds), builtProgram(program)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    run.process = runProcess(argv, {"AMIHOST_OPTIONS=" + settings});
    // 124 is timeout's own exit code for a command that ran out of time. EXPECT is used because
    // ASSERT cannot return from a function that has a result.
    EXPECT_NE(run.process.exitCode, 124) << program << " did not end within " << seconds << " s";
    EXPECT_LT(run.process.exitCode, 128) << program << " was ended by a signal; standard error:\n" << run.process.err;

    run.trace = parseTrace(readText(trace));
    return run;
}

// Every form position the run hands the library lies on a frame inside the ANIM, and the image
// is closed by its handle.
void expectPositionsInside(const HostedRun &run, const std::vector<uint8_t> &file) {
    if (file.size() < 8) return;
    auto opens = callsOf(run.trace, "VELL_OpenIFF");
    // Without exactly one successful open there is no single base address to measure from, so
    // nothing is checked.
    if (opens.size() != 1 || opens[0]->resultValue() == 0) return;
    uint64_t image = opens[0]->resultValue();
    uint64_t end = image + 8 + uint64_t(be32(file, 4));
    for (const char *op : {"VELL_GetBMHD", "VELL_GetViewModes", "VELL_GetColorTab", "VELL_DecodePic", "VELL_FindChunk",
                           "VELL_ModifyFrame"})
        for (const TraceCall *call : callsOf(run.trace, op)) {
            uint64_t form = call->reg("A1");
            // The first 12 bytes are the outer FORM's id, length and type, and a form needs room
            // for at least its own id. With the image at 0x1000 and an outer length of 100, end is
            // 0x106c and forms from 0x100c to 0x1068 pass.
            EXPECT_TRUE(form >= image + 12 && form + 4 <= end) << "outside the ANIM: " << call->line;
        }
    for (const TraceCall *call : callsOf(run.trace, "VELL_CloseIFF")) EXPECT_EQ(call->reg("A1"), image);
}

std::string errorValueLine(long value) { return "VELL_IFFError value is " + std::to_string(value) + "\n"; }

std::vector<std::string> frameLedger(const std::vector<std::string> &display) {
    std::vector<std::string> ledger = {"open graphics.library", "get graphics.library", "open intuition.library",
                                       "get intuition.library", "open vellum.library",  "get vellum.library"};
    ledger.insert(ledger.end(), display.begin(), display.end());
    for (const char *release : {"drop vellum.library", "close vellum.library", "drop intuition.library",
                                "close intuition.library", "drop graphics.library", "close graphics.library"})
        ledger.push_back(release);
    return ledger;
}
