// stillview on the hosted platform: each way the still display can end, what it prints and
// releases, and the bitmap it decodes into.
#include "programs/hosted_run.h"
#include "programs/iff_fixtures.h"
#include "programs/legacy_errors.h"
#include "support/child.h"
#include "support/eventually.h"
#include "support/tested_cpu.h"

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>

namespace {

using iffwrite::fourcc;

// Each test builds its own small IFF file in the scratch folder, runs stillview on it without a
// window, and judges the run by what it printed, the trace of its calls and the pictures captured
// from the front screen. Most go through runHosted, which returns once the program has ended; the
// pipe test drives a Child instead, because it must act while the program is still running. The
// trace is read in two ways: as a ledger of what was acquired and released, and as filtered lists
// of calls whose order and arguments are compared.
class Stillview : public ::testing::Test {
  public: // the cases below make their files through it
    ScratchDir scratch;

    std::string goodPicture() { return scratch.write("good.iff", ilbmFile(movingSquareFrame(1, 64, 16))); }

    // An extra-half-brite picture (6 planes) whose colour map holds all 64 entries.
    std::string halfBritePicture() {
        iffwrite::Picture picture(64, 16, 6);
        // The largest index, 63, gives 252, 3 and 126, so no gun overflows its byte.
        for (int i = 0; i < 64; ++i) picture.palette.push_back({uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i * 2)});
        for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = uint8_t(i % 64);
        iffwrite::IlbmOptions options;
        // States the mode in the file itself, so it need not be derived from the plane and colour
        // counts.
        options.camg = 0x80; // extra half-brite
        Bytes file;
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do.
        EXPECT_EQ(iffwrite::writeIlbm(picture, options, file), "");
        return scratch.write("halfbrite.iff", file);
    }
};

TEST_F(Stillview, EachEndReleasesInReverseOrderAndPrintsItsLines) {
    struct Case {
        const char *what;
        // Called only when its case runs, with the running fixture, so the file lands in that
        // test's scratch folder.
        std::function<std::string(Stillview &)> file;
        std::vector<std::string> options;
        std::string out; // %f: the file name
        long error;
        std::vector<std::string> display; // the display routine's acquisitions and releases
        bool shown;                       // brought to front and waited on
    };
    // The cases fail progressively later: at opening the file, at reading its header, at opening
    // the screen, at decoding. Each later end has more to release, and the Ctrl-C line is already
    // out by the time decoding fails.
    const Case cases[] = {
        {"no such file",
         [](Stillview &t) { return t.scratch.file("missing.iff"); },
         {},
         "Can't open file '%f'\n",
         kErrorNoFile,
         {"open file failed"},
         false},
        {"ILBM without BMHD",
         [](Stillview &t) {
             Bytes file = ilbmFile(movingSquareFrame(1, 64, 16));
             // The file still opens; only the search for the header fails, so there is a file to
             // close but no screen.
             renameChunk(file, 0, fourcc("BMHD"), fourcc("XMHD"));
             return t.scratch.write("noheader.iff", file);
         },
         {},
         "This file has no bitmap header.\n",
         kErrorNoBitmapHeader,
         {"open file", "close file"},
         false},
        {"another form type",
         [](Stillview &t) { return t.scratch.write("sound.iff", soundFile()); },
         {},
         "This file has no bitmap header.\n",
         kErrorNoBitmapHeader,
         {"open file", "close file"},
         false},
        {"no screen",
         [](Stillview &t) { return t.goodPicture(); },
         {"fail=OpenScreen@1"},
         "Can't open screen.\n",
         kErrorNone,
         {"open file", "open screen failed", "close file"},
         false},
        {"broken BODY",
         [](Stillview &t) {
             Bytes file = ilbmFile(movingSquareFrame(1, 64, 16));
             // Header and colours are left usable, so the screen opens first and the failure must
             // release both, screen before file.
             breakBody(file, 0);
             return t.scratch.write("broken.iff", file);
         },
         {},
         "Press Ctrl-C to quit.\nCan't decode picture.\n",
         kErrorBadBody,
         {"open file", "open screen 1", "close screen 1", "close file"},
         false},
        {"a picture form the library does not decode",
         [](Stillview &t) {
             Bytes file = ilbmFile(movingSquareFrame(1, 64, 16));
             // Offset 8 holds the form type, after the four-byte FORM id and the four-byte length.
             // The BMHD stays, so unlike the sound file this one gets as far as decoding.
             writeU32(file, 8, fourcc("RGBN"));
             return t.scratch.write("rgbn.iff", file);
         },
         {},
         "Press Ctrl-C to quit.\nCan't decode picture.\n",
         kErrorNotPicture,
         {"open file", "open screen 1", "close screen 1", "close file"},
         false},
        {"shown until Ctrl-C",
         [](Stillview &t) { return t.goodPicture(); },
         {"break=wait"},
         "Press Ctrl-C to quit.\n",
         kErrorNone,
         {"open file", "open screen 1", "close screen 1", "close file"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.file(*this);
        HostedRun run = runHosted(scratch, "stillview", {file}, c.options);
        std::string out = c.out;
        if (size_t at = out.find("%f"); at != std::string::npos) out.replace(at, 2, file);
        // Failures also exit with 0; only the printed lines tell them apart.
        EXPECT_EQ(run.process.exitCode, 0);
        EXPECT_EQ(run.process.out, out + errorValueLine(c.error));
        // The ledger is compared in order, so a release that is missing, doubled or out of turn
        // fails here.
        EXPECT_EQ(run.ledger(), frameLedger(c.display));

        std::vector<std::string> shown = callNames(run.trace, {"ScreenToFront", "Wait", "CloseScreen"});
        // A failed decode still closes its screen, so the other branch counts only the calls that
        // show and wait, not CloseScreen.
        if (c.shown) EXPECT_EQ(shown, (std::vector<std::string>{"ScreenToFront", "Wait", "CloseScreen"}));
        else EXPECT_EQ(callsOf(run.trace, "ScreenToFront").size() + callsOf(run.trace, "Wait").size(), 0u);
        EXPECT_EQ(run.frontPictures().size(), c.shown ? 1u : 0u);
    }
}

// The picture goes into the bitmap the screen's RastPort points to, never the BitMap inside the
// Screen; every legacy call takes the handle itself as the form; Wait asks for Ctrl-C alone.
TEST_F(Stillview, DecodesIntoTheRastPortBitmapAndWaitsForCtrlC) {
    HostedRun run = runHosted(scratch, "stillview", {goodPicture()}, {"break=wait"});
    auto opens = callsOf(run.trace, "OpenScreen");
    auto decodes = callsOf(run.trace, "VELL_DecodePic");
    auto handles = callsOf(run.trace, "VELL_OpenIFF");
    ASSERT_EQ(opens.size(), 1u);
    ASSERT_EQ(decodes.size(), 1u);
    ASSERT_EQ(handles.size(), 1u);
    uint64_t rastPortBitMap = opens[0]->tailValue("rastport.bitmap");
    // Were the two addresses equal, the next check could not tell which bitmap was used.
    EXPECT_NE(rastPortBitMap, opens[0]->tailValue("bitmap"));
    EXPECT_EQ(decodes[0]->reg("A0"), rastPortBitMap);

    uint32_t handle = uint32_t(handles[0]->resultValue());
    EXPECT_EQ(handles[0]->reg("D0"), 0u) << "mode 0";
    // An operation that was never called passes this loop unnoticed; the full call list below
    // proves that each one ran.
    for (const char *op : {"VELL_GetBMHD", "VELL_GetViewModes", "VELL_GetColorTab", "VELL_DecodePic", "VELL_CloseIFF"})
        for (const TraceCall *call : callsOf(run.trace, op)) EXPECT_EQ(call->reg("A1"), handle) << call->line;

    // Colours and picture are in place before ScreenToFront, so the screen comes forward complete.
    // The exact list also rules out repeated calls.
    EXPECT_EQ(callNames(run.trace, {"VELL_OpenIFF", "VELL_GetBMHD", "VELL_GetViewModes", "OpenScreen", "MakeScreen",
                                    "RethinkDisplay", "VELL_GetColorTab", "LoadRGB4", "VELL_DecodePic", "ScreenToFront",
                                    "Wait", "CloseScreen", "VELL_CloseIFF", "VELL_IFFError"}),
              (std::vector<std::string>{"VELL_OpenIFF", "VELL_GetBMHD", "VELL_GetViewModes", "OpenScreen", "MakeScreen",
                                        "RethinkDisplay", "VELL_GetColorTab", "LoadRGB4", "VELL_DecodePic",
                                        "ScreenToFront", "Wait", "CloseScreen", "VELL_CloseIFF", "VELL_IFFError"}));
    auto waits = callsOf(run.trace, "Wait");
    ASSERT_EQ(waits.size(), 1u);
    // 0x1000 is bit 12, the Ctrl-C break signal; any further bit in the mask would let another
    // signal end the wait.
    EXPECT_EQ(waits[0]->argValue(0), 0x1000u);
}

// The colours the picture holds reach its screen, never more than 32; a picture without a colour
// map loads none.
TEST_F(Stillview, LoadsThePicturesColoursUpTo32) {
    Bytes noColours = ilbmFile(movingSquareFrame(1, 64, 16));
    renameChunk(noColours, 0, fourcc("CMAP"), fourcc("XMAP"));
    struct Case {
        const char *what;
        std::string file;
        uint64_t count;
    };
    // All three files are written as the table is built, so they need different names.
    const Case cases[] = {
        {"16 colours", goodPicture(), 16},
        {"64 colours", halfBritePicture(), 32},
        {"no colour map", scratch.write("nocolours.iff", noColours), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostedRun run = runHosted(scratch, "stillview", {c.file}, {"break=wait"});
        EXPECT_EQ(run.process.out, "Press Ctrl-C to quit.\n" + errorValueLine(kErrorNone));
        auto loads = callsOf(run.trace, "LoadRGB4");
        // Even without a colour map the call is made once, with a count of 0.
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0]->argValue(2), c.count);
        EXPECT_EQ(run.frontPictures().size(), 1u);
    }
}

// Into a pipe, each line leaves as it is printed: a run ended by a signal, or by a second Ctrl-C
// that it did not take, keeps the lines it printed.
TEST_F(Stillview, ItsLinesReachAPipeBeforeItEnds) {
    // No break option is given, so the program stays in its wait until the signal below.
    Child child({builtProgram("stillview"), goodPicture()},
                {"AMIHOST_OPTIONS=display=headless:" + std::string(testedCpuOption())});
    // Signalling before the line has arrived could end the program before it printed anything.
    ASSERT_TRUE(child.waitForLine("Press Ctrl-C to quit.", kPatience)) << child.err();
    child.signal(SIGTERM);
    // Death by a signal reads as 128 plus its number: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(child.wait(kPatience), 128 + SIGTERM);
    // The error value line is absent because the program never reached its normal end. A line
    // still held in a stdio buffer would have been lost with it.
    EXPECT_EQ(child.out(), "Press Ctrl-C to quit.\n");
}

} // namespace
