// The compositor against colours worked out by hand from the hardware's rules: x17 widening,
// half-brite halves, HAM6 and HAM8 holds and modifies from register 0 at every line start, and
// the placement of a screen in the monitor picture (doubling, offsets, clipping).
#include "host/display/compositor.h"

#include "planes.h"

#include <graphics/view.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using host::display::ColourTable;
using host::display::Monitor;
using host::display::Playfield;
using host::display::Rgb;

namespace {

// Registers the cases use; the rest stay 0x000.
std::vector<uint16_t> testRegisters() {
    std::vector<uint16_t> r(256, 0);
    r[0] = 0x123; // non-black, so a HAM line that starts from it shows
    r[1] = 0xF00;
    r[5] = 0x8AC;
    r[17] = 0x9A5;
    r[31] = 0xFFF;
    r[37] = 0x3C5;
    r[40] = 0x4C7;
    r[63] = 0x5E1;
    return r;
}

Playfield playfieldOf(const TestPlanes &p, uint16_t modes, const std::vector<uint16_t> &registers) {
    Playfield f;
    for (unsigned k = 0; k < p.depth; ++k) f.planes[k] = p.pointers[k];
    f.bytesPerRow = p.bytesPerRow;
    f.width = p.width;
    f.height = p.height;
    f.depth = p.depth;
    f.modes = modes;
    f.registers = registers.data();
    return f;
}

std::string hexRgb(Rgb rgb) {
    char text[16];
    snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

struct PixelCase {
    const char *name;
    uint16_t modes;
    unsigned depth;
    std::vector<std::vector<unsigned>> values; // pixel values, row by row
    std::vector<std::vector<Rgb>> expected;
};

const PixelCase kPixelCases[] = {
    {"indexed, 5 planes: x17 per gun", 0, 5, {{0, 1, 5, 17, 31}}, {{0x112233, 0xFF0000, 0x88AACC, 0x99AA55, 0xFFFFFF}}},
    {"indexed across byte boundaries",
     0,
     1,
     {{1, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0}},
     {{0xFF0000, 0x112233, 0x112233, 0xFF0000, 0xFF0000, 0xFF0000, 0x112233, 0xFF0000, 0x112233, 0xFF0000, 0x112233,
       0x112233, 0x112233, 0x112233, 0xFF0000, 0xFF0000, 0xFF0000, 0x112233}}},
    {"6 planes without the half-brite mode index all 64 registers", 0, 6, {{37, 5}}, {{0x33CC55, 0x88AACC}}},
    // 32 + n: register n with every 4-bit gun shifted right (0x123 -> 0x011, 0xF00 -> 0x700).
    {"half-brite",
     EXTRA_HALFBRITE,
     6,
     {{32, 33, 37, 49, 63, 5}},
     {{0x001111, 0x770000, 0x445566, 0x445522, 0x777777, 0x88AACC}}},
    // Control in bits 5-4 (01 blue, 10 red, 11 green), the new gun in bits 3-0. Both lines
    // start from register 0 (0x123), not from where the line before ended.
    {"HAM6",
     HAM,
     6,
     {{0x1F, 0x2A, 0x35, 0x05, 0x10, 0x00}, {0x20, 0x3F, 0x01, 0x11, 0x11, 0x11}},
     {{0x1122FF, 0xAA22FF, 0xAA55FF, 0x88AACC, 0x88AA00, 0x112233},
      {0x002233, 0x00FF33, 0xFF0000, 0xFF0011, 0xFF0011, 0xFF0011}}},
    {"HAM6 on 5 planes (the sixth bit reads 0)", HAM, 5, {{0x1A, 0x01}}, {{0x1122AA, 0xFF0000}}},
    // Control in bits 7-6 (planes 6 and 7: 01 blue, 10 red, 11 green), data in bits 5-0
    // replacing a gun's top 6 bits; its low 2 bits stay. Row 0: 0x7F blue := 0xFC | (0x33 & 3);
    // 0xA0 red := 0x80 | (0x11 & 3); 0xC1 green := 0x04 | (0x22 & 3); 0x05 register 5; 0xFF
    // green := 0xFC | (0xAA & 3); 0x28 register 40; 0x40 blue := 0x00 | (0x77 & 3); 0x3F
    // register 63. Row 1 starts with modifies of register 0: red := 0x00 | 1, green := 0x00 | 2.
    {"HAM8",
     HAM,
     8,
     {{0x7F, 0xA0, 0xC1, 0x05, 0xFF, 0x28, 0x40, 0x3F}, {0x80, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
     {{0x1122FF, 0x8122FF, 0x8106FF, 0x88AACC, 0x88FECC, 0x44CC77, 0x44CC03, 0x55EE11},
      {0x012233, 0x010233, 0x112233, 0x112233, 0x112233, 0x112233, 0x112233, 0x112233}}},
    // Without plane 7 the control is 00 or 01: 0x5F blue := 0x7C | (0x33 & 3), 0x25 register 37.
    {"HAM8 on 7 planes", HAM, 7, {{0x5F, 0x25}}, {{0x11227F, 0x33CC55}}},
};

TEST(Compositor, PixelsFollowTheHardwareRules) {
    std::vector<uint16_t> registers = testRegisters();
    for (const PixelCase &c : kPixelCases) {
        SCOPED_TRACE(c.name);
        TestPlanes planes(c.values, c.depth);
        Playfield field = playfieldOf(planes, c.modes, registers);
        ColourTable colours;
        host::display::buildColours(field, colours);
        for (unsigned y = 0; y < planes.height; ++y) {
            const std::vector<Rgb> &want = c.expected[y];
            std::vector<Rgb> row(planes.width, 0xDEAD);
            host::display::composeRow(field, colours, y, 0, planes.width, 1, row.data());
            for (unsigned x = 0; x < planes.width; ++x)
                EXPECT_EQ(hexRgb(row[x]), hexRgb(want[x])) << "row " << y << " pixel " << x;

            // A part of the row, each pixel doubled: HAM still holds from the line's start.
            std::vector<Rgb> part(2 * (planes.width - 1), 0xDEAD);
            host::display::composeRow(field, colours, y, 1, planes.width, 2, part.data());
            for (unsigned x = 1; x < planes.width; ++x) {
                EXPECT_EQ(hexRgb(part[2 * (x - 1)]), hexRgb(want[x])) << "part, row " << y << " pixel " << x;
                EXPECT_EQ(hexRgb(part[2 * (x - 1) + 1]), hexRgb(want[x])) << "part, row " << y << " pixel " << x;
            }
        }
    }
}

TEST(Compositor, MonitorIsTheNormalDisplayWithAMarginOnEverySide) {
    struct Case {
        unsigned columns, rows, width, height;
    } cases[] = {
        {640, 256, 768, 640}, // non-interlaced rows count twice
        {640, 200, 768, 528},
        {704, 283, 832, 694},
        {640, 480, 768, 608}, // above 300 the rows are interlaced ones already
    };
    for (const Case &c : cases) {
        Monitor m = Monitor::forDisplay(c.columns, c.rows);
        EXPECT_EQ(m.width, c.width) << c.columns << "x" << c.rows;
        EXPECT_EQ(m.height, c.height) << c.columns << "x" << c.rows;
        EXPECT_EQ(m.originX, 64u);
        EXPECT_EQ(m.originY, 64u);
    }
}

// A 4x2 screen with pixel (0, 0) in register 1 (red) and the rest in register 0 (0x123),
// placed in a 640x256 display's monitor picture (768x640, normal display at 64, 64): whole, and
// row by row as bytes.
TEST(Compositor, ScreenLandsByItsOffsetsWithLowResolutionAndNonInterlacedDoubled) {
    std::vector<uint16_t> registers = testRegisters();
    TestPlanes planes({{1, 0, 0, 0}, {0, 0, 0, 0}}, 1);
    Monitor monitor = Monitor::forDisplay(640, 256);
    struct Case {
        const char *name;
        uint16_t modes;
        int dx, dy;
        long left, top; // the screen's top-left in the monitor picture
        long xs, ys;    // monitor pixels per screen pixel and row
    } cases[] = {
        {"lores at 0, 0", 0, 0, 0, 64, 64, 2, 2},
        {"hires interlaced at 0, 0", HIRES | LACE, 0, 0, 64, 64, 1, 1},
        {"lores at -16, -13", 0, -16, -13, 32, 38, 2, 2},
        {"hires at -32, 0", HIRES, -32, 0, 32, 64, 1, 2},
        {"lores interlaced at 5, 3", LACE, 5, 3, 74, 67, 2, 1},
        {"cut at the top left", 0, -33, -33, -2, -2, 2, 2},
        {"cut at the bottom right", 0, 350, 286, 764, 636, 2, 2},
        {"wholly outside", 0, 1000, 0, 2064, 64, 2, 2},
    };
    std::vector<Rgb> frame(monitor.pixels());
    // The same rows one at a time as bytes: red, green and blue, or pen values + 1 (0 outside).
    std::vector<uint8_t> rgbRow(3 * monitor.width), penRow(monitor.width);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Playfield field = playfieldOf(planes, c.modes, registers);
        host::display::composeMonitor(monitor, &field, c.dx, c.dy, frame.data());
        ColourTable colours;
        host::display::buildColours(field, colours);
        const host::display::ScreenPlace placed = host::display::placeScreen(monitor, field, c.dx, c.dy);
        unsigned wrong = 0;
        for (long my = 0; my < long(monitor.height); ++my) {
            host::display::composeMonitorRow(monitor, field, placed, {&colours, 0}, unsigned(my), rgbRow.data());
            host::display::composeMonitorRow(monitor, field, placed, {nullptr, 1}, unsigned(my), penRow.data());
            for (long mx = 0; mx < long(monitor.width); ++mx) {
                long sx = mx - c.left, sy = my - c.top;
                Rgb want = 0x000000; // outside the screen: black
                unsigned pen = 0;
                if (sx >= 0 && sy >= 0 && sx < 4 * c.xs && sy < 2 * c.ys) {
                    const bool first = sx / c.xs == 0 && sy / c.ys == 0;
                    want = first ? 0xFF0000 : 0x112233;
                    pen = first ? 2 : 1;
                }
                Rgb got = frame[size_t(my) * monitor.width + size_t(mx)];
                const uint8_t *bytes = &rgbRow[3 * size_t(mx)];
                Rgb fromBytes = Rgb(bytes[0]) << 16 | Rgb(bytes[1]) << 8 | bytes[2];
                if ((got != want || fromBytes != want || penRow[size_t(mx)] != pen) && ++wrong <= 5)
                    ADD_FAILURE() << "monitor " << mx << "," << my << ": " << hexRgb(got) << ", as bytes "
                                  << hexRgb(fromBytes) << ", pen " << int(penRow[size_t(mx)]) << "; want "
                                  << hexRgb(want) << ", pen " << pen;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Pen rows are the pixel values the planes hold plus the base (modulo 256), each once or
// twice, from any first pixel: whole bytes of the planes and the pixels around them.
TEST(Compositor, PenRowsAreThePixelValuesPlusTheBase) {
    std::vector<uint16_t> registers = testRegisters();
    std::vector<std::vector<unsigned>> values(3, std::vector<unsigned>(37));
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 37; ++x) values[y][x] = (x * 37 + y * 11) % 256;
    TestPlanes planes(values, 8);
    Playfield field = playfieldOf(planes, 0, registers);
    struct Case {
        unsigned x0, x1, repeat;
        uint8_t base;
    } cases[] = {{0, 37, 1, 0}, {0, 37, 2, 1}, {3, 37, 2, 1}, {8, 32, 1, 200}, {5, 6, 2, 255}, {9, 37, 1, 77}};
    for (const Case &c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x0) + "-" + std::to_string(c.x1) + " repeat " + std::to_string(c.repeat) +
                     " base " + std::to_string(c.base));
        for (unsigned y = 0; y < 3; ++y) {
            std::vector<uint8_t> row((c.x1 - c.x0) * c.repeat + 1, 0xEE);
            host::display::composeRowBytes(field, {nullptr, c.base}, y, c.x0, c.x1, c.repeat, row.data());
            for (unsigned i = 0; i + 1 < row.size(); ++i)
                ASSERT_EQ(row[i], uint8_t(values[y][c.x0 + i / c.repeat] + c.base)) << "byte " << i << " of row " << y;
            EXPECT_EQ(row.back(), 0xEE) << "written past the row";
        }
    }
}

TEST(Compositor, NoScreenIsABlackPicture) {
    Monitor monitor = Monitor::forDisplay(640, 256);
    std::vector<Rgb> frame(monitor.pixels(), 0xFFFFFF);
    host::display::composeMonitor(monitor, nullptr, 0, 0, frame.data());
    for (Rgb p : frame) ASSERT_EQ(p, 0u);
}

} // namespace
