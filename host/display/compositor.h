// The compositor: planes to pixels as the display hardware fetches and colours them.
//
// Colours (12-bit registers, 0x0RGB):
//   - a register widens to 8 bits per gun by x17 (0xF -> 0xFF, 0x8 -> 0x88);
//   - extra half-brite (EXTRA_HALFBRITE, 6 planes): pixel values 32-63 show registers 0-31 with
//     each 4-bit gun shifted right by one (0xF -> 0x7);
//   - HAM6 (HAM, up to 6 planes): bits 5-4 of a pixel are the control, bits 3-0 the data:
//     00 register `data`, 01 blue, 10 red, 11 green := data (a whole 4-bit gun), the other two
//     guns held from the pixel to the left;
//   - HAM8 (HAM, 7 or 8 planes): bits 7-6 (planes 6 and 7) are the control, bits 5-0 the
//     data: 00 register `data` (0-63), 01 blue, 10 red, 11 green: the gun's top 6 bits := data,
//     its low 2 held. The chips take the control from their first two bitplane registers, but
//     the system points those at the BitMap's last two planes, so in a pen, a BitMap and a file
//     the control is always the top two bits, as in HAM6;
//   - every HAM line starts from register 0, at the screen's left edge;
//   - otherwise a pixel value indexes the registers directly.
//
// The monitor picture is counted in high-resolution pixels and interlaced rows: a low-resolution
// pixel covers two columns, a non-interlaced row two rows. It is the normal display with a
// margin on every side, so overscan screens moved by negative offsets still show. Not modelled:
// super-high-resolution pixels take one column each, as high-resolution ones; a dual-playfield
// screen shows as one playfield of all its planes.
#ifndef HOST_DISPLAY_COMPOSITOR_H
#define HOST_DISPLAY_COMPOSITOR_H

#include <stddef.h>
#include <stdint.h>

namespace host::display {

using Rgb = uint32_t; // 0x00RRGGBB

inline constexpr Rgb widen(uint16_t rgb4) {
    return Rgb((rgb4 >> 8) & 0xF) * 0x110000 + Rgb((rgb4 >> 4) & 0xF) * 0x1100 + Rgb(rgb4 & 0xF) * 0x11;
}

enum class PixelMode : uint8_t { Indexed, HalfBrite, Ham6, Ham8 };

// How a screen with these display modes and planes turns pixel values into colours.
PixelMode pixelModeOf(uint16_t modes, unsigned depth);

// One screen as the hardware fetches it. The planes hold `height` rows of `bytesPerRow` bytes.
struct Playfield {
    const uint8_t *planes[8] = {};
    uint32_t bytesPerRow = 0;
    unsigned width = 0, height = 0, depth = 0;
    uint16_t modes = 0;
    const uint16_t *registers = nullptr; // 256 colour registers
};

// Pixel value -> colour for a playfield's registers and mode. For HAM, a pixel value v turns
// the colour to its left into (colour & keep[v]) | entry[v]: keep is 0 where v loads a register.
struct ColourTable {
    Rgb entry[256];
    Rgb keep[256];
    Rgb lineStart; // HAM: the colour every line starts from (register 0)
};
void buildColours(const Playfield &screen, ColourTable &out);

// Pixels [x0, x1) of row y (x1 <= width, y < height), each written `repeat` (1 or 2) times to
// `out`.
void composeRow(const Playfield &screen, const ColourTable &colours, unsigned y, unsigned x0, unsigned x1,
                unsigned repeat, Rgb *out);

// How a row is written as bytes: red, green and blue of each pixel by `colours`, or, without
// colours, each pixel's value plus `penBase` (modulo 256): pens of a palette.
struct ByteForm {
    const ColourTable *colours = nullptr;
    uint8_t penBase = 0;
};
void composeRowBytes(const Playfield &screen, const ByteForm &form, unsigned y, unsigned x0, unsigned x1,
                     unsigned repeat, uint8_t *out);

// Where the normal display lies in the monitor picture.
struct Monitor {
    unsigned width = 0, height = 0;    // the whole picture
    unsigned originX = 0, originY = 0; // top-left corner of the normal display

    // Margins: 32 low-resolution pixels and 32 non-interlaced rows on every side.
    static constexpr unsigned kMarginX = 64;
    static constexpr unsigned kMarginY = 64;
    // The normal display shown is at most this big (larger defaults still centre as given).
    static constexpr unsigned kMaxNormal = 4096;

    // `columns` in high-resolution pixels; `rows` in non-interlaced rows, or, above 300, in
    // interlaced rows (as the centring reads NormalDisplayRows).
    static Monitor forDisplay(unsigned columns, unsigned rows);
    size_t pixels() const { return size_t(width) * height; }
};

// The whole monitor picture into `frame` (width x height): black, with `screen` (if any) placed
// at the normal display's corner moved by (dx, dy), counted in the screen's own pixels and rows.
void composeMonitor(const Monitor &monitor, const Playfield *screen, int dx, int dy, Rgb *frame);
// The same with the screen's pixels coloured by `colours` (the rest stays 0).
void composeMonitor(const Monitor &monitor, const Playfield *screen, const ColourTable &colours, int dx, int dy,
                    Rgb *frame);

// Where a screen shows in the monitor picture: its pixel (x, y) covers xs columns from
// left + x * xs and ys rows from top + y * ys; its pixels [xa, xb) of rows [ya, yb) lie inside
// (none when xa == xb).
struct ScreenPlace {
    long left = 0, top = 0;
    unsigned xs = 1, ys = 1;
    unsigned xa = 0, xb = 0, ya = 0, yb = 0;
    // The screen row that monitor row y shows, or -1 for a row of black only.
    long screenRow(unsigned y) const;
};
ScreenPlace placeScreen(const Monitor &monitor, const Playfield &screen, int dx, int dy);

// Row y of the monitor picture as composeMonitor makes it, as bytes (composeRowBytes): the
// screen placed by `placed`, zeros elsewhere.
void composeMonitorRow(const Monitor &monitor, const Playfield &screen, const ScreenPlace &placed, const ByteForm &form,
                       unsigned y, uint8_t *out);

} // namespace host::display

#endif
