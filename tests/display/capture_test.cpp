// Capture at each ScreenToFront, read back by libpng's reader: front-NNNN.png is the screen pixel
// for pixel, display-NNNN.png the monitor picture with the screen placed by its offsets.
#include "display_fixture.h"
#include "planes.h"
#include "support/file_io.h"
#include "support/pictures.h"
#include "support/process.h"

#include "host/display/capture.h"
#include "host/display/png_file.h"

#include <graphics/view.h>

#include "common/files.h"

#include <algorithm>
#include <errno.h>
#include <fstream>
#include <functional>
#include <new>
#include <set>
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

// A write or a rename that fails leaves neither picture of the pair; the failure is said once
// and nothing is captured after it, while the screens still come to the front.
TEST_F(CaptureTest, AFailedPairLeavesNeitherPictureAndIsReportedOnce) {
    for (files::Step step : {files::Step::Write, files::Step::Rename}) {
        SCOPED_TRACE(step == files::Step::Write ? "write" : "rename");
        ScratchDir folder;
        host::display::HardwareSettings settings;
        settings.capture = std::make_shared<host::display::CaptureFolder>();
        std::string error;
        ASSERT_TRUE(settings.capture->open(folder.path(), true, error)) << error;
        std::vector<std::string> failures;
        settings.onCaptureFailure = [&](const std::string &why) { failures.push_back(why); };
        host::display::Hardware hardware(settings);
        struct NewScreen ns = description(kWidth, kHeight, 2);
        struct Screen *s = hardware.openScreen(&ns);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(hardware.screenToFront(s));
        files::failNext(step, ENOSPC);
        ASSERT_TRUE(hardware.screenToFront(s));
        ASSERT_TRUE(hardware.screenToFront(s));
        EXPECT_EQ(hardware.frontScreen(), s);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("front-0002.png"), std::string::npos) << failures[0];
        EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"display-0001.png", "front-0001.png"}));
        hardware.closeScreen(s);
    }
}

// Pictures of 256 colours or fewer are written with a palette: the front screen's pens as they
// are, the monitor picture's black first and the pens after it. HAM pictures are RGB.
TEST_F(CaptureTest, IndexedScreensAreWrittenWithAPalette) {
    struct Case {
        unsigned depth;
        UWORD modes;
        int frontType, displayType; // PNG colour types: 3 palette, 2 RGB
    } cases[] = {{2, 0, 3, 3}, {5, 0, 3, 3}, {6, EXTRA_HALFBRITE, 3, 3}, {8, 0, 3, 2}, {6, HAM, 2, 2}, {8, HAM, 2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + " modes " + std::to_string(c.modes));
        ScratchDir folder;
        host::display::HardwareSettings settings;
        settings.capture = std::make_shared<host::display::CaptureFolder>();
        std::string error;
        ASSERT_TRUE(settings.capture->open(folder.path(), true, error)) << error;
        host::display::Hardware hardware(settings);
        struct NewScreen ns = description(kWidth, kHeight, UWORD(c.depth));
        ns.ViewModes = c.modes;
        struct Screen *s = hardware.openScreen(&ns);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(hardware.screenToFront(s));
        // Byte 25 of a PNG is the colour type in its IHDR chunk.
        Bytes front = readFile(folder.file("front-0001.png")), display = readFile(folder.file("display-0001.png"));
        ASSERT_GT(front.size(), 25u);
        ASSERT_GT(display.size(), 25u);
        EXPECT_EQ(front[25], c.frontType);
        EXPECT_EQ(display[25], c.displayType);
        // The pictures read back as the screen shows: the default grey ramp's register 0, black.
        RgbPicture picture = readPng(folder.file("front-0001.png"));
        EXPECT_EQ(picture.colourAt(0, 0), 0u);
        RgbPicture whole = readPng(folder.file("display-0001.png"));
        EXPECT_EQ(whole.colourAt(0, 0), 0u);
        hardware.closeScreen(s);
    }
}

// netpbm's reading of a PNG file.
RgbPicture pngToPam(const std::string &path) {
    std::optional<RgbPicture> picture = parseNetpbm(outputOf({"pngtopam", path}));
    if (!picture) ADD_FAILURE() << "pngtopam " << path << " gave no picture";
    return picture.value_or(RgbPicture{});
}

// Two screens of other modes and palettes in turn at the front: a HAM6 one of more than 256
// colours (RGB files) and a high-resolution interlaced one of 32 (indexed), its rows in pairs
// alike. netpbm reads each capture as the hardware's rules, worked out here, colour the screen:
// the front picture pixel for pixel, the monitor picture with the screen at its offsets.
TEST_F(CaptureTest, CapturesReadByNetpbmAsTheHardwareColoursEachScreen) {
    struct Case {
        const char *name;
        unsigned width, height, depth;
        UWORD modes;
        WORD dx, dy;
        std::vector<uint16_t> registers;
        std::function<unsigned(unsigned x, unsigned y)> value;
        std::function<std::vector<uint32_t>(const Case &)> colours; // the screen's, row by row
    };
    // HAM6: bits 5-4 of a pixel say 00 register, 01 blue, 10 red, 11 green := bits 3-0 (x17),
    // the other guns kept from the left; every row starts from register 0.
    auto ham6 = [](const Case &c) {
        std::vector<uint32_t> out;
        for (unsigned y = 0; y < c.height; ++y) {
            uint32_t r = c.registers[0] >> 8 & 15, g = c.registers[0] >> 4 & 15, b = c.registers[0] & 15;
            for (unsigned x = 0; x < c.width; ++x) {
                const unsigned v = c.value(x, y), data = v & 15;
                switch (v >> 4) {
                case 0:
                    r = c.registers[data] >> 8 & 15, g = c.registers[data] >> 4 & 15, b = c.registers[data] & 15;
                    break;
                case 1: b = data; break;
                case 2: r = data; break;
                default: g = data; break;
                }
                out.push_back(r * 0x110000 + g * 0x1100 + b * 0x11);
            }
        }
        return out;
    };
    auto indexed = [](const Case &c) {
        std::vector<uint32_t> out;
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x) {
                const uint16_t reg = c.registers[c.value(x, y)];
                out.push_back((reg >> 8 & 15) * 0x110000u + (reg >> 4 & 15) * 0x1100u + (reg & 15) * 0x11u);
            }
        return out;
    };
    std::vector<uint16_t> hamRegisters(16), thirtyTwo(32);
    for (unsigned i = 0; i < 16; ++i) hamRegisters[i] = uint16_t(0x111 * i ^ 0x0A5);
    for (unsigned i = 0; i < 32; ++i) thirtyTwo[i] = uint16_t((i * 0x2D7 + 0x135) & 0xFFF);
    const Case cases[] = {
        {"HAM6", 48, 32, 6, HAM, -4, 3, hamRegisters,
         [](unsigned x, unsigned y) {
             if (x == 0) return y % 16; // a register first
             switch (x % 3) {
             case 0: return 0x10 | (y % 16);     // blue
             case 1: return 0x20 | (x / 3 % 16); // red
             default: return 0x30 | ((x / 3 + y) % 16);
             }
         },
         ham6},
        {"32 colours, hires, interlaced", 60, 40, 5, HIRES | LACE, -8, 5, thirtyTwo,
         [](unsigned x, unsigned y) { return (x * 5 + y / 2 * 3) % 32; }, indexed},
    };
    host::Options options;
    options.capture = scratch.path();
    start(options);
    std::vector<struct Screen *> screens;
    for (const Case &c : cases) {
        struct NewScreen ns = description(int(c.width), int(c.height), int(c.depth), c.modes);
        struct Screen *s = IIntuition->OpenScreen(IIntuition, &ns);
        ASSERT_NE(s, nullptr) << c.name;
        auto planes = planesOf(*s->RastPort.BitMap);
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x)
                setPixel(planes.data(), c.depth, UWORD(s->RastPort.BitMap->BytesPerRow), x, y, c.value(x, y));
        std::vector<UWORD> table = bigEndianTable(c.registers);
        IGraphics->LoadRGB4(IGraphics, &s->ViewPort, table.data(), LONG(table.size()));
        s->ViewPort.DxOffset = c.dx;
        s->ViewPort.DyOffset = c.dy;
        IIntuition->MakeScreen(IIntuition, s);
        screens.push_back(s);
    }
    IIntuition->RethinkDisplay(IIntuition);
    for (struct Screen *s : screens) IIntuition->ScreenToFront(IIntuition, s);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> colours = c.colours(c);
        if (c.modes & HAM) {
            EXPECT_GT(std::set<uint32_t>(colours.begin(), colours.end()).size(), 256u)
                << "the case has too few colours";
        }
        char number[32];
        snprintf(number, sizeof number, "-%04u.png", unsigned(i + 1));
        RgbPicture front = pngToPam(scratch.file(std::string("front") + number));
        ASSERT_EQ(front.width, int(c.width));
        ASSERT_EQ(front.height, int(c.height));
        unsigned wrong = 0;
        for (unsigned y = 0; y < c.height; ++y)
            for (unsigned x = 0; x < c.width; ++x)
                if (front.colourAt(int(x), int(y)) != colours[y * c.width + x] && ++wrong <= 5)
                    ADD_FAILURE() << "front pixel " << x << "," << y;
        // The normal display at 64, 64 of 768x640; a low-resolution pixel two columns wide, a
        // row that is not interlaced two rows high, the offsets counted in them.
        const long xs = (c.modes & HIRES) ? 1 : 2, ys = (c.modes & LACE) ? 1 : 2;
        const long left = 64 + c.dx * xs, top = 64 + c.dy * ys;
        RgbPicture display = pngToPam(scratch.file(std::string("display") + number));
        ASSERT_EQ(display.width, 768);
        ASSERT_EQ(display.height, 640);
        for (long my = 0; my < 640; ++my)
            for (long mx = 0; mx < 768; ++mx) {
                const long sx = (mx - left) / xs, sy = (my - top) / ys;
                const bool inside = mx >= left && my >= top && sx < long(c.width) && sy < long(c.height);
                const uint32_t want = inside ? colours[size_t(sy) * c.width + size_t(sx)] : 0;
                if (display.colourAt(int(mx), int(my)) != want && ++wrong <= 5)
                    ADD_FAILURE() << "display pixel " << mx << "," << my;
            }
        EXPECT_EQ(wrong, 0u);
    }
    for (struct Screen *s : screens) IIntuition->CloseScreen(IIntuition, s);
}

// Opening the folder removes the captures an earlier run left and the temporaries of ended
// processes; those of a live one, and every other file, stay: a user's own file named as
// temporaries or captures nearly are, too.
TEST(CaptureFolder, OpeningItRemovesOnlyWhatEarlierRunsLeft) {
    ScratchDir scratch;
    const std::filesystem::path folder = scratch.file("capture");
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string dead = ".front-0003.png." + std::to_string(ended) + ".0.amihost.tmp";
    const std::string live = ".display-0001.png." + std::to_string(getpid()) + ".7.amihost.tmp";
    const std::string users = ".notes." + std::to_string(ended) + ".1.tmp";
    const std::vector<std::string> kept = {live,
                                           "front-001.png",
                                           "front-0001.png.bak",
                                           "display-0001.PNG",
                                           "front-x001.png",
                                           ".hidden",
                                           ".x.12.amihost.tmp.png",
                                           "notes.0.0.amihost.tmp",
                                           users};
    const std::vector<std::string> earlier = {dead, "front-0001.png", "display-0001.png", "front-12345.png"};
    std::filesystem::create_directory(folder);
    for (const std::string &name : kept) std::ofstream(folder / name) << "x";
    for (const std::string &name : earlier) std::ofstream(folder / name) << "an earlier picture";
    host::display::CaptureFolder capture;
    std::string error;
    ASSERT_TRUE(capture.open(folder.string(), true, error)) << error;
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder.string()), expected);
}

// A folder the run cannot write into is refused before anything is written, with the reason.
TEST(CaptureFolder, WhatIsNoFolderIsRefusedWithTheReason) {
    ScratchDir scratch;
    const std::string file = scratch.write("plain", bytesOf("not a folder"));
    struct Case {
        std::string folder, reason;
    } cases[] = {
        {scratch.file("missing"), "does not exist"},
        {scratch.file("missing/capture"), "does not exist"},
        {file, "is not a folder"},
        {"/proc/self/status", "is not a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        host::display::CaptureFolder capture;
        std::string error;
        EXPECT_FALSE(capture.open(c.folder, true, error));
        EXPECT_NE(error.find(c.folder), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(readText(file), "not a folder");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("missing")));
}

// Pictures written in parts on several threads read back whole, pixel for pixel, by libpng and
// by ffmpeg: every part's rows where they belong, indexed and RGB, whatever the parts' count,
// and rows the same as the ones above them (said so, or made again) wherever a part starts.
TEST(PngFile, PicturesWrittenInPartsReadBackAsMade) {
    using host::display::PictureWorker;
    using host::display::PngPicture;
    using host::display::Rgb;
    struct Case {
        unsigned width, height, helpers;
        bool indexed;
    } cases[] = {{1, 1, 0, true},     {768, 640, 0, true}, {768, 640, 2, true},  {768, 640, 2, false},
                 {320, 256, 2, true}, {333, 255, 2, true}, {200, 999, 2, false}, {16, 4000, 2, true}};
    PictureWorker workers[2];
    PictureWorker *const helpers[2] = {&workers[0], &workers[1]};
    ScratchDir scratch;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " helpers " +
                     std::to_string(c.helpers) + (c.indexed ? " indexed" : " RGB"));
        // Pen (x * 7 + band * 3) mod 200 of a palette of 200 greys and reds, or those colours
        // directly, in bands of three rows: the second row of a band is said to be the row above,
        // the third is made again, in the row's room or (every other band) in a row of its own.
        std::vector<Rgb> palette(200);
        for (unsigned i = 0; i < 200; ++i) palette[i] = Rgb(i) << 16 | Rgb(i / 2);
        auto pen = [](unsigned x, unsigned y) { return (x * 7 + y / 3 * 3) % 200; };
        const size_t rowBytes = size_t(c.width) * (c.indexed ? 1 : 3);
        std::vector<std::vector<uint8_t>> kept(c.height);
        auto make = [&](unsigned y, uint8_t *out) {
            for (unsigned x = 0; x < c.width; ++x) {
                if (c.indexed) out[x] = uint8_t(pen(x, y));
                else host::display::packColours(&palette[pen(x, y)], 1, out + 3 * x);
            }
            return out;
        };
        PngPicture picture{c.width, c.height, c.indexed ? palette : std::vector<Rgb>{},
                           [&](unsigned y, uint8_t *room) -> const uint8_t * {
                               if (y % 3 == 1) return nullptr;
                               if (y % 3 == 2 && y / 3 % 2) {
                                   kept[y].resize(rowBytes);
                                   return make(y, kept[y].data());
                               }
                               return make(y, room);
                           }};
        const std::string path = scratch.file("picture.png");
        files::Replacement file;
        ASSERT_TRUE(file.start(path));
        std::string error;
        host::display::PngScratch own;
        ASSERT_TRUE(host::display::writePng(file, picture, own, helpers, c.helpers, error)) << error;
        ASSERT_TRUE(file.commit(false));
        RgbPicture read = readPng(path);
        ASSERT_EQ(read.width, int(c.width));
        ASSERT_EQ(read.height, int(c.height));
        int wrong = 0;
        for (unsigned y = 0; y < c.height && wrong < 5; ++y)
            for (unsigned x = 0; x < c.width && wrong < 5; ++x)
                if (read.colourAt(int(x), int(y)) != palette[pen(x, y)]) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << read.colourAt(int(x), int(y));
                    ++wrong;
                }
        std::vector<RgbPicture> ffmpeg = ffmpegFrames(path, int(c.width), int(c.height));
        ASSERT_EQ(ffmpeg.size(), 1u);
        EXPECT_TRUE(samePicture(read, ffmpeg[0])) << "ffmpeg reads another picture";
    }
}

// A job that throws (memory running out) hands what it threw back through finish(), on the
// caller's thread; the worker goes on to the next job.
TEST(PictureWorker, HandsBackWhatItsJobThrew) {
    host::display::PictureWorker worker;
    auto failing = [] { throw std::bad_alloc(); };
    worker.start(failing);
    const std::exception_ptr thrown = worker.finish();
    ASSERT_TRUE(thrown);
    EXPECT_THROW(std::rethrow_exception(thrown), std::bad_alloc);
    int runs = 0;
    auto counting = [&runs] { ++runs; };
    worker.start(counting);
    EXPECT_FALSE(worker.finish());
    EXPECT_EQ(runs, 1);
}

} // namespace
