// flipbook on the hosted platform: each way playback can end, what it prints and releases and in
// which order, the bitmaps it decodes into, its pacing and its reading of the button.
#include "programs/hosted_run.h"
#include "programs/iff_fixtures.h"
#include "programs/legacy_errors.h"
#include "support/child.h"
#include "support/eventually.h"
#include "support/tested_cpu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <signal.h>

namespace {

using iffwrite::fourcc;
using Strings = std::vector<std::string>;

Bytes coveringAnim(int frames, iffwrite::DeltaOptions delta = {}) {
    std::vector<iffwrite::Picture> pictures;
    for (int k = 1; k <= frames; ++k) pictures.push_back(coveringFrame(k, 64, 16));
    return animFile(pictures, delta);
}

const Strings kPlayed = {"open file", "open screen 1", "open screen 2"};
Strings played(Strings closes) {
    Strings ledger = kPlayed;
    ledger.insert(ledger.end(), closes.begin(), closes.end());
    ledger.push_back("close file");
    return ledger;
}

class Flipbook : public ::testing::Test {
  protected:
    ScratchDir scratch;
};

TEST_F(Flipbook, EachEndPrintsItsLineAndReleasesInTheOrderGiven) {
    struct Case {
        const char *what;
        std::function<Bytes()> file; // null: a file that is not there
        Strings options;
        std::string out; // %f: the file name
        long error;
        Strings display; // the display routine's acquisitions and releases
        size_t modifies; // VELL_ModifyFrame calls
        size_t pictures; // pictures shown
    };
    const Strings behindFirst = {"close screen 2", "close screen 1"};  // screen 1 on display
    const Strings screen1First = {"close screen 1", "close screen 2"}; // screen 2 on display
    const Case cases[] = {
        {"no such file", nullptr, {}, "Can't open file '%f'\n", kErrorNoFile, {"open file failed"}, 0, 0},
        {"an ILBM",
         [] { return ilbmFile(coveringFrame(1, 64, 16)); },
         {},
         "Not an ANIM file.\n",
         kErrorNone,
         {"open file", "close file"},
         0,
         0},
        {"an ANIM with nothing in it",
         [] { return emptyAnim(0); },
         {},
         "This file has no bitmap header.\n",
         kErrorNone,
         {"open file", "close file"},
         0,
         0},
        {"an ANIM with two bytes in it",
         [] { return emptyAnim(2); },
         {},
         "This file has no bitmap header.\n",
         kErrorNone,
         {"open file", "close file"},
         0,
         0},
        {"a first frame without BMHD",
         [] {
             Bytes file = coveringAnim(4);
             renameChunk(file, 12, fourcc("BMHD"), fourcc("XMHD"));
             return file;
         },
         {},
         "This file has no bitmap header.\n",
         kErrorNoBitmapHeader,
         {"open file", "close file"},
         0,
         0},
        {"no first screen",
         [] { return coveringAnim(4); },
         {"fail=OpenScreen@1"},
         "Can't open 1st screen.\n",
         kErrorNone,
         {"open file", "open screen failed", "close file"},
         0,
         0},
        {"no second screen",
         [] { return coveringAnim(4); },
         {"fail=OpenScreen@2"},
         "Can't open 2nd screen.\n",
         kErrorNone,
         {"open file", "open screen 1", "open screen failed", "close screen 1", "close file"},
         0,
         0},
        {"a broken first picture",
         [] {
             Bytes file = coveringAnim(4);
             breakBody(file, 12);
             return file;
         },
         {},
         "Can't decode picture\n",
         kErrorBadBody,
         played(behindFirst),
         0,
         0},
        {"a single frame",
         [] { return coveringAnim(1); },
         {},
         "Can't decode frame 1\n",
         kErrorNone,
         played(behindFirst),
         0,
         1},
        {"a second frame outside the ANIM",
         [] {
             Bytes file = coveringAnim(4);
             endAnimAfterFrame(file, 1, 0);
             return file;
         },
         {},
         "Can't decode frame 1\n",
         kErrorNone,
         played(behindFirst),
         0,
         1},
        {"a second frame cut by the ANIM's end",
         [] {
             Bytes file = coveringAnim(4);
             endAnimAfterFrame(file, 1, 2);
             return file;
         },
         {},
         "Can't decode frame 1\n",
         kErrorNone,
         played(behindFirst),
         0,
         1},
        {"a broken first delta",
         [] {
             Bytes file = coveringAnim(4);
             breakDelta(file, 2);
             return file;
         },
         {},
         "Can't decode frame 1\n",
         kErrorBadDelta,
         played(behindFirst),
         1,
         1},
        {"a broken second delta",
         [] {
             Bytes file = coveringAnim(4);
             breakDelta(file, 3);
             return file;
         },
         {"button_after=10"},
         "Can't decode frame.\n",
         kErrorBadDelta,
         played(behindFirst),
         2,
         2},
        {"a broken third delta",
         [] {
             Bytes file = coveringAnim(4);
             breakDelta(file, 4);
             return file;
         },
         {"button_after=10"},
         "Can't decode frame.\n",
         kErrorBadDelta,
         played(screen1First),
         3,
         3},
        {"the button down from the start",
         [] { return coveringAnim(5); },
         {"button=down"},
         "",
         kErrorNone,
         played(behindFirst),
         1,
         2},
        {"the button down at the second read",
         [] { return coveringAnim(5); },
         {"button_after=1"},
         "",
         kErrorNone,
         played(screen1First),
         2,
         3},
        {"the button down at the third read",
         [] { return coveringAnim(5); },
         {"button_after=2"},
         "",
         kErrorNone,
         played(behindFirst),
         3,
         4},
        // The legacy calls: open, header, modes, colours, then the two decodes of the first picture.
        {"the second decode of the first picture failing",
         [] { return coveringAnim(5); },
         {"fail=EmulateTags@6", "button_after=1"},
         "",
         kErrorNone,
         played(screen1First),
         2,
         3},
        {"two frames, held until the button",
         [] { return coveringAnim(2); },
         {"button_after=3"},
         "",
         kErrorNone,
         played(behindFirst),
         1,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.file ? c.file() : Bytes{};
        std::string file = c.file ? scratch.write("anim.anim", bytes) : scratch.file("missing.anim");
        HostedRun run = runHosted(scratch, "flipbook", {file, "1"}, c.options);
        std::string out = c.out;
        if (size_t at = out.find("%f"); at != std::string::npos) out.replace(at, 2, file);
        EXPECT_EQ(run.process.exitCode, 0);
        EXPECT_EQ(run.process.out, out + errorValueLine(c.error));
        EXPECT_EQ(run.ledger(), frameLedger(c.display));
        EXPECT_EQ(callsOf(run.trace, "VELL_ModifyFrame").size(), c.modifies);
        EXPECT_EQ(callsOf(run.trace, "ScreenToFront").size(), c.pictures);
        EXPECT_EQ(run.frontPictures().size(), c.pictures);
        if (c.file) expectPositionsInside(run, bytes);
    }
}

// Without a frame where one is needed, the player does not ask the library about it.
TEST_F(Flipbook, PositionsWithoutAFrameAreNotHandedToTheLibrary) {
    struct Case {
        const char *what;
        Bytes file;
        Strings legacy;
    };
    const Strings opened = {"VELL_OpenIFF",   "VELL_GetBMHD",   "VELL_GetViewModes", "VELL_GetColorTab",
                            "VELL_DecodePic", "VELL_DecodePic", "VELL_FindChunk"};
    auto then = [&](Strings more) {
        Strings all = opened;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    Bytes outside = coveringAnim(3);
    endAnimAfterFrame(outside, 1, 0);
    const Case cases[] = {
        {"nothing at byte 12", emptyAnim(0), {"VELL_OpenIFF", "VELL_CloseIFF", "VELL_IFFError"}},
        {"a single frame", coveringAnim(1), then({"VELL_CloseIFF", "VELL_IFFError"})},
        {"a second frame outside the ANIM", outside, then({"VELL_CloseIFF", "VELL_IFFError"})},
        {"two frames", coveringAnim(2), then({"VELL_ModifyFrame", "VELL_FindChunk", "VELL_CloseIFF", "VELL_IFFError"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostedRun run = runHosted(scratch, "flipbook", {scratch.write("anim.anim", c.file), "0"}, {"button_after=2"});
        Strings legacy;
        for (const TraceCall &call : run.trace)
            if (call.op.rfind("VELL_", 0) == 0) legacy.push_back(call.op);
        EXPECT_EQ(legacy, c.legacy);
        expectPositionsInside(run, c.file);
    }
}

// The first picture goes into the BitMap inside each Screen (never the RastPort's); every frame
// after it into the screen behind, which then comes to front; the loop goes on at the third frame.
TEST_F(Flipbook, DecodesIntoTheScreensBitMapsTakingTurns) {
    Bytes file = coveringAnim(5);
    HostedRun run = runHosted(scratch, "flipbook", {scratch.write("anim.anim", file), "1"}, {"button_after=4"});
    auto opens = callsOf(run.trace, "OpenScreen");
    ASSERT_EQ(opens.size(), 2u);
    uint64_t screens[2] = {opens[0]->resultValue(), opens[1]->resultValue()};
    uint64_t bitmaps[2] = {opens[0]->tailValue("bitmap"), opens[1]->tailValue("bitmap")};
    for (const TraceCall *open : opens) EXPECT_NE(open->tailValue("bitmap"), open->tailValue("rastport.bitmap"));

    uint64_t image = callsOf(run.trace, "VELL_OpenIFF").at(0)->resultValue();
    auto decodes = callsOf(run.trace, "VELL_DecodePic");
    ASSERT_EQ(decodes.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(decodes[i]->reg("A1"), image + 12);
        EXPECT_EQ(decodes[i]->reg("A0"), bitmaps[i]);
    }

    // Frames 2, 3, 4, 5, then 3 again; screen 1 first, then turn about.
    std::vector<uint64_t> frames;
    for (const IffChunk &chunk : listChunks(file)) frames.push_back(image + chunk.offset);
    const int order[] = {1, 2, 3, 4, 2};
    auto modifies = callsOf(run.trace, "VELL_ModifyFrame");
    auto fronts = callsOf(run.trace, "ScreenToFront");
    ASSERT_EQ(modifies.size(), 5u);
    ASSERT_EQ(fronts.size(), 6u);
    EXPECT_EQ(fronts[0]->argValue(0), screens[1]) << "the first picture shows on screen 2";
    for (size_t i = 0; i < modifies.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i + 2));
        EXPECT_EQ(modifies[i]->reg("A1"), frames[size_t(order[i])]);
        EXPECT_EQ(modifies[i]->reg("A0"), bitmaps[i % 2]);
        EXPECT_EQ(fronts[i + 1]->argValue(0), screens[i % 2]) << "the screen just written comes to front";
    }

    // Both screens are centred, then both get the same colours.
    EXPECT_EQ(callNames(run.trace, {"OpenScreen", "MakeScreen", "RethinkDisplay", "LoadRGB4", "VELL_DecodePic"}),
              (Strings{"OpenScreen", "OpenScreen", "MakeScreen", "RethinkDisplay", "MakeScreen", "RethinkDisplay",
                       "LoadRGB4", "LoadRGB4", "VELL_DecodePic", "VELL_DecodePic"}));
    auto makes = callsOf(run.trace, "MakeScreen");
    ASSERT_EQ(makes.size(), 2u);
    EXPECT_EQ(makes[0]->argValue(0), screens[0]);
    EXPECT_EQ(makes[1]->argValue(0), screens[1]);
    auto loads = callsOf(run.trace, "LoadRGB4");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_NE(loads[0]->argValue(0), loads[1]->argValue(0)) << "one viewport each";
    EXPECT_EQ(loads[0]->argValue(1), loads[1]->argValue(1));
    EXPECT_EQ(loads[0]->argValue(2), 16u) << "the ANIM's sixteen colours";
    EXPECT_EQ(loads[1]->argValue(2), 16u);
}

// The order of decodes, pictures, waits and button reads that playback gives: `delay` waits
// after each picture and none elsewhere, one read of the button a loop step, before the frame.
Strings pacing(int delay, int loopSteps) {
    Strings steps = {"VELL_DecodePic", "VELL_DecodePic"};
    auto show = [&] {
        steps.push_back("ScreenToFront");
        for (int i = 0; i < delay; ++i) steps.push_back("WaitTOF");
    };
    show();
    steps.push_back("VELL_ModifyFrame");
    show();
    for (int i = 0; i < loopSteps; ++i) {
        steps.insert(steps.end(), {"CIA-A", "VELL_ModifyFrame"});
        show();
    }
    steps.insert(steps.end(), {"CIA-A", "CloseScreen", "CloseScreen"});
    return steps;
}
const Strings kPacingOps = {"VELL_DecodePic", "VELL_ModifyFrame", "ScreenToFront", "WaitTOF", "CIA-A", "CloseScreen"};

TEST_F(Flipbook, HoldsEachPictureForTheDelayAndReadsTheButtonOnceAStep) {
    struct Case {
        const char *delay;
        int waits;
    };
    const Case cases[] = {
        {"0", 0},
        {"1", 1},
        {"3", 3},
        {"-2", 0},
        {"abc", 0},
        {"2x", 2},
        {" 1", 1},
        {"+2", 2},
        // beyond 32 bits it stops at the limit, not wraps round to 1
        {"-4294967295", 0},
    };
    std::string file = scratch.write("anim.anim", coveringAnim(4));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("delay '") + c.delay + "'");
        HostedRun run = runHosted(scratch, "flipbook", {file, c.delay}, {"button_after=3"});
        EXPECT_EQ(run.process.out, errorValueLine(0));
        EXPECT_EQ(callNames(run.trace, kPacingOps), pacing(c.waits, 3));
        for (const TraceCall *read : callsOf(run.trace, "CIA-A")) EXPECT_EQ(read->argValue(0), 0xbfe001u);
    }
}

// Two frames: nothing to loop over. The second picture stays while the button is read once a
// vertical blank, with a WaitTOF between reads and no frame applied.
TEST_F(Flipbook, TwoFramesHoldTheSecondPictureUntilTheButton) {
    std::string file = scratch.write("anim.anim", coveringAnim(2));
    for (int delay : {0, 2}) {
        SCOPED_TRACE("delay " + std::to_string(delay));
        HostedRun run = runHosted(scratch, "flipbook", {file, std::to_string(delay)}, {"button_after=5"});
        Strings expected = pacing(delay, 0);
        expected.erase(expected.end() - 3, expected.end());
        for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {"CIA-A", "WaitTOF"});
        expected.insert(expected.end(), {"CIA-A", "CloseScreen", "CloseScreen"});
        EXPECT_EQ(callNames(run.trace, kPacingOps), expected);
        EXPECT_EQ(run.ledger(), frameLedger(played({"close screen 2", "close screen 1"})));
    }
}

// flipbook never waits for Ctrl-C, so the first one is kept untaken; the platform ends the
// process at the second, so that a user is never left without a way out.
TEST_F(Flipbook, ASecondCtrlCEndsAPlayerThatDoesNotTakeTheFirst) {
    const std::string file = scratch.write("anim.anim", coveringAnim(4)), trace = scratch.file("run.trace");
    Child player({builtProgram("flipbook"), file, "0"},
                 {"AMIHOST_OPTIONS=display=headless:" + std::string(testedCpuOption()) + ":trace=" + trace});
    // Ctrl-C only once the player shows pictures (its handler is in place by then); each wait is
    // bounded, and a player that does not end is killed when the test ends.
    EXPECT_TRUE(eventually([&] { return readText(trace).find("ScreenToFront") != std::string::npos; }));
    // The hint, a second after the first Ctrl-C, shows that it was seen and left untaken.
    const std::string hint = "display: the program has not taken Ctrl-C; another Ctrl-C ends it\n";
    player.signal(SIGINT);
    EXPECT_TRUE(eventually([&] { return player.err() == hint; })) << player.err();
    EXPECT_TRUE(player.running()) << "the first Ctrl-C ended the player";
    player.signal(SIGINT);
    EXPECT_EQ(player.wait(kPatience), 130) << "-1: still playing";
    EXPECT_EQ(player.out(), "");
    EXPECT_EQ(player.err(), hint + "display: Ctrl-C again, and the program has not taken the first: ending it\n");
}

// Under a file size limit (ulimit -f) a write fails, and is said as any failed write is: a
// capture ends the run with exit code 5 and leaves no part of its pair, a trace ends with one
// line and the run goes on; a limit too small for the CIA-A page's file ends the run at its
// set-up (exit code 1). None ends the process by signal (SIGXFSZ).
TEST_F(Flipbook, AFileSizeLimitMakesWritesFailNotTheProcess) {
    std::vector<iffwrite::Picture> pictures;
    for (int k = 1; k <= 4; ++k) pictures.push_back(coveringFrame(k, 320, 200));
    const std::string anim = scratch.write("big.anim", animFile(pictures, {}));
    const std::string folder = scratch.file("capture"), trace = scratch.file("trace.txt");
    std::filesystem::create_directory(folder);
    struct Case {
        const char *what;
        unsigned limit;
        std::string options;
        int exitCode;
        std::string out, line; // standard output; in the one line on standard error
    } cases[] = {
        {"a capture", 4096, "capture=" + folder, 5, "", "capture: cannot write "},
        {"a trace", 4096, "trace=" + trace, 0, errorValueLine(0), "trace: cannot write " + trace},
        {"the CIA-A page", 2048, "", 1, "", "display: cannot make the CIA-A page: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult run = runProcess(
            {"prlimit", "--fsize=" + std::to_string(c.limit), "timeout", "60", builtProgram("flipbook"), anim, "0"},
            {"AMIHOST_OPTIONS=display=headless:button_after=40:" + c.options});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
        const std::vector<std::string> errors = linesOf(run.err);
        ASSERT_EQ(errors.size(), 1u) << run.err;
        EXPECT_EQ(errors[0].rfind(c.line, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find("File too large"), std::string::npos) << errors[0];
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{}) << "a capture or its temporary was left";
    }
}

} // namespace
