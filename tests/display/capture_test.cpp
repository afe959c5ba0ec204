// Capture at each ScreenToFront, read back by libpng's reader: front-NNNN.png is the screen pixel
// for pixel, display-NNNN.png the monitor picture with the screen placed by its offsets.
#include "display_fixture.h"
#include "planes.h"
#include "support/file_io.h"
#include "support/pictures.h"

#include "host/display/capture.h"

#include <graphics/view.h>

#include <algorithm>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr unsigned kWidth = 40, kHeight = 20;
// Indexed by pattern value. Entry 0 is black, the same as the picture outside a screen, so only
// values 1 to 3 show where a screen's edge lies.
const uint32_t kColours[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}; // 0x000 0xF00 0x0F0 0x00F widened

// Row 0 runs 0, 1, 2, 3 and row 1 runs 2, 3, 0, 1, so a picture shifted by a single pixel or a
// single row has wrong colours everywhere.
unsigned patternAt(unsigned x, unsigned y) { return (x + 2 * y) % 4; }

class CaptureTest : public DisplayTest {
  protected:
    // Gives a two-plane screen with the pattern drawn straight into its bitmap, or null if it does
    // not open. The caller closes it.
    struct Screen *openPatterned(WORD dx, WORD dy) {
        struct NewScreen ns = description(kWidth, kHeight, 2);
        struct Screen *s = IIntuition->OpenScreen(IIntuition, &ns);
        if (!s) return nullptr;
        auto planes = planesOf(*s->RastPort.BitMap);
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x)
                setPixel(planes.data(), 2, UWORD(s->RastPort.BitMap->BytesPerRow), x, y, patternAt(x, y));
        std::vector<UWORD> table = bigEndianTable({0x000, 0xF00, 0x0F0, 0x00F});
        IGraphics->LoadRGB4(IGraphics, &s->ViewPort, table.data(), 4);
        // The offsets go into the ViewPort before MakeScreen and RethinkDisplay, since those two
        // calls build the display from it.
        s->ViewPort.DxOffset = dx;
        s->ViewPort.DyOffset = dy;
        IIntuition->MakeScreen(IIntuition, s);
        IIntuition->RethinkDisplay(IIntuition);
        return s;
    }

    RgbPicture read(const std::string &name) { return readPng(scratch.file(name)); }

    // The pattern, low-resolution and non-interlaced, with its top-left at (left, top) of a
    // 768x640 monitor picture; black elsewhere.
    void expectPlaced(const RgbPicture &display, long left, long top) {
        // The loops below read every pixel of a 768x640 picture, so a wrong size ends the helper
        // here. It ends only the helper: the calling test goes on.
        ASSERT_EQ(display.width, 768);
        ASSERT_EQ(display.height, 640);
        unsigned wrong = 0;
        for (long my = 0; my < 640; ++my) {
            for (long mx = 0; mx < 768; ++mx) {
                // Division truncates towards zero: with left at 64, column 63 gives -1 / 2 = 0,
                // which looks like screen column 0. Hence the tests of mx and my against left and
                // top on the next line.
                long sx = (mx - left) / 2, sy = (my - top) / 2;
                bool inside = mx >= left && my >= top && sx < long(kWidth) && sy < long(kHeight);
                uint32_t want = inside ? kColours[patternAt(unsigned(sx), unsigned(sy))] : 0;
                // Every mismatch is counted but only the first five are printed, as a misplaced
                // screen can make thousands.
                if (display.colourAt(unsigned(mx), unsigned(my)) != want && ++wrong <= 5)
                    ADD_FAILURE() << "display pixel " << mx << "," << my;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
};

TEST_F(CaptureTest, EachScreenToFrontWritesTheFrontScreenAndTheWholeDisplay) {
    host::Options options;
    options.capture = scratch.path();
    start(options);
    struct Screen *atZero = openPatterned(0, 0);
    struct Screen *moved = openPatterned(-16, -13);
    ASSERT_TRUE(atZero && moved);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("front-0001.png"))) << "opening captures nothing";

    // The first screen comes forward twice, so pictures 1 and 3 must match and the number must
    // rise per call, not per screen.
    IIntuition->ScreenToFront(IIntuition, atZero);
    IIntuition->ScreenToFront(IIntuition, moved);
    IIntuition->ScreenToFront(IIntuition, atZero);

    // Both screens carry the same pattern, and the offsets do not affect a front picture, so one
    // expectation serves all three. Only the display pictures tell the screens apart.
    for (const char *name : {"front-0001.png", "front-0002.png", "front-0003.png"}) {
        SCOPED_TRACE(name);
        RgbPicture front = read(name);
        ASSERT_EQ(front.width, int(kWidth));
        ASSERT_EQ(front.height, int(kHeight));
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x)
                ASSERT_EQ(front.colourAt(x, y), kColours[patternAt(x, y)]) << x << "," << y;
    }
    // The normal display starts at 64, 64; -16 lores pixels and -13 rows are 32 columns and 26
    // rows of the monitor picture.
    expectPlaced(read("display-0001.png"), 64, 64);
    expectPlaced(read("display-0002.png"), 32, 38);
    expectPlaced(read("display-0003.png"), 64, 64);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("front-0004.png")));
    EXPECT_FALSE(std::filesystem::exists(scratch.file("display-0004.png")));

    IIntuition->CloseScreen(IIntuition, moved);
    IIntuition->CloseScreen(IIntuition, atZero);
}

TEST_F(CaptureTest, FolderThatCannotBeWrittenIsReportedAndTheScreenStillComesToFront) {
    host::Options options;
    // Linux lets nobody create a folder in /proc, not even root, so the write fails whoever runs
    // the test.
    options.capture = "/proc/no-such-folder";
    start(options);
    struct Screen *s = openPatterned(0, 0);
    ASSERT_NE(s, nullptr);
    ::testing::internal::CaptureStderr();
    IIntuition->ScreenToFront(IIntuition, s);
    // Ends the capturing, so that failures reported below reach the real stderr again.
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("capture: cannot write /proc/no-such-folder/front-0001.png"), std::string::npos) << errors;
    EXPECT_EQ(hardware().frontScreen(), s);
    IIntuition->CloseScreen(IIntuition, s);
}

// Temporaries of a process that has ended go; those of a live one, and every other file, stay:
// a user's own file named as temporaries often are, too.
TEST(CaptureFolder, PreparingItRemovesOnlyWhatEndedProcessesLeft) {
    ScratchDir scratch;
    const std::filesystem::path folder = scratch.file("capture");
    pid_t ended = fork();
    // _exit skips destructors and exit handlers, so the child does not remove the scratch folder
    // that the parent still uses.
    if (ended == 0) _exit(0);
    // Until it is waited for, an ended child remains a zombie whose process number still exists.
    waitpid(ended, nullptr, 0);
    const std::string dead = "." + std::string("front-0003.png.") + std::to_string(ended) + ".0.amihost.tmp";
    const std::string live = ".display-0001.png." + std::to_string(getpid()) + ".7.amihost.tmp";
    const std::string users = ".notes." + std::to_string(ended) + ".1.tmp";
    // Apart from the live process's file, each name misses part of the temporary form: the leading
    // dot, the process number, or the ending .amihost.tmp.
    const std::vector<std::string> kept = {
        live, "front-0001.png", ".hidden", ".x.12.amihost.tmp.png", "notes.0.0.amihost.tmp", users};
    std::filesystem::create_directory(folder);
    for (const std::string &name : kept) std::ofstream(folder / name) << "x";
    std::ofstream(folder / dead) << "half a picture";
    host::display::prepareCaptureFolder(folder.string());
    std::vector<std::string> expected = kept;
    // Comparing vectors depends on order, so the expected names are sorted; equality then shows
    // both that the dead file went and that nothing else did.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder.string()), expected);
}

} // namespace
