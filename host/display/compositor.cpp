/*
 * Turns bitplane rows into colours or pen numbers and places them in a monitor picture with black
 * around them. buildColours first resolves mode and registers into one table, so the row loops
 * only look values up, and a change of either needs a new table. A row is fetched eight pixels at
 * a time as the bytes of a 64-bit word, then written through a sink or offset by a pen base.
 * placeScreen works out the visible rectangle that both the whole-frame and the single-row path
 * clip by. Nothing is kept between calls, and the caller supplies buffers of sufficient size.
 */
#include "host/display/compositor.h"

#include <graphics/view.h>

#include <algorithm>
#include <string.h>

namespace host::display {
namespace {

// Planar to chunky: byte i of kSpread[b] is bit 7 - i of b, so OR-ing kSpread[plane k's byte]
// shifted left by k gives the values of eight pixels, the leftmost in the lowest byte.
struct SpreadTable {
    uint64_t value[256];
    // For b = 0xA0, bits 7 and 5 are set, so bytes 0 and 2 become 1 and the entry is 0x10001.
    constexpr SpreadTable() : value() {
        for (unsigned b = 0; b < 256; ++b)
            for (unsigned i = 0; i < 8; ++i)
                if (b & (0x80u >> i)) value[b] |= uint64_t(1) << (8 * i);
    }
};
constexpr SpreadTable kSpread;

template <unsigned Depth>
inline uint64_t fetchFixed(const uint8_t *const *planes, size_t offset) {
    uint64_t v = 0;
    // Table bytes are 0 or 1 and k is at most 7, so a shifted bit stays inside its own pixel's
    // byte and the planes cannot collide. With Depth 0 no plane pointer is read and all pixels are
    // 0.
    for (unsigned k = 0; k < Depth; ++k) v |= kSpread.value[planes[k][offset]] << k;
    return v;
}

using FetchFn = uint64_t (*)(const uint8_t *const *, size_t);
// Indexed by plane count, which callers clamp to 8. Picking the function once per row gives the
// plane loop a length fixed at compile time.
constexpr FetchFn kFetch[9] = {fetchFixed<0>, fetchFixed<1>, fetchFixed<2>, fetchFixed<3>, fetchFixed<4>,
                               fetchFixed<5>, fetchFixed<6>, fetchFixed<7>, fetchFixed<8>};

// Where composed pixels go: 32-bit colours, three bytes (red, green, blue), or the low byte
// of each (a table of pen values).
struct ToRgb {
    Rgb *at;
    void put(Rgb rgb) { *at++ = rgb; }
};
struct ToRgbBytes {
    uint8_t *at;
    void put(Rgb rgb) {
        at[0] = uint8_t(rgb >> 16);
        at[1] = uint8_t(rgb >> 8);
        at[2] = uint8_t(rgb);
        at += 3;
    }
};

template <unsigned Repeat, typename Sink>
inline void put(Sink &out, Rgb rgb) {
    out.put(rgb);
    if (Repeat == 2) out.put(rgb);
}

// The sink comes by reference, so its pointer keeps advancing from one fetched byte to the next.
template <unsigned Repeat, typename Sink>
void indexedRow(FetchFn fetch, const uint8_t *const *planes, size_t row, const ColourTable &colours, unsigned x0,
                unsigned x1, Sink &out) {
    unsigned x = x0;
    while (x < x1) {
        unsigned column = x >> 3;
        // Drops the pixels left of x when the row starts inside a byte. For x0 = 5 and x1 = 20 the
        // passes cover 5-7, 8-15 and 16-19, and only the first one shifts.
        uint64_t values = fetch(planes, row + column) >> (8 * (x & 7));
        unsigned end = std::min(x1, (column + 1) * 8);
        for (; x < end; ++x, values >>= 8) put<Repeat>(out, colours.entry[values & 0xFF]);
    }
}

// HAM holds the colour from pixel to pixel, so a row is always decoded from its left edge. The
// table makes every pixel the same few operations, with no branch on random pixel data.
template <unsigned Repeat, typename Sink>
void hamRow(FetchFn fetch, const uint8_t *const *planes, size_t row, const ColourTable &colours, unsigned x0,
            unsigned x1, Sink &out) {
    Rgb colour = colours.lineStart;
    for (unsigned x = 0; x < x1;) {
        // No shift is needed here: x starts at 0 and moves by 8 until the last pass, so each fetch
        // begins on a byte boundary.
        uint64_t values = fetch(planes, row + (x >> 3));
        unsigned end = std::min(x1, x + 8);
        for (; x < end; ++x, values >>= 8) {
            unsigned v = unsigned(values & 0xFF);
            // This must run for pixels left of x0 too, since the first visible colour may depend
            // on them; only the output is skipped.
            colour = (colour & colours.keep[v]) | colours.entry[v];
            if (x >= x0) put<Repeat>(out, colour);
        }
    }
}

template <unsigned Repeat, typename Sink>
void rowWithRepeat(const Playfield &s, const ColourTable &colours, unsigned y, unsigned x0, unsigned x1, Sink out) {
    FetchFn fetch = kFetch[std::min(s.depth, 8u)];
    size_t row = size_t(y) * s.bytesPerRow;
    // Half-brite takes the default path as well, because buildColours has already put its dimmed
    // colours in entries 32-63.
    switch (pixelModeOf(s.modes, s.depth)) {
    case PixelMode::Ham6:
    case PixelMode::Ham8: hamRow<Repeat>(fetch, s.planes, row, colours, x0, x1, out); break;
    default: indexedRow<Repeat>(fetch, s.planes, row, colours, x0, x1, out); break;
    }
}

// Eight pixels' bytes, the leftmost lowest, to memory left to right.
inline void storeEight(uint64_t bytes, uint8_t *out) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(out, &bytes, 8);
#else
    for (unsigned i = 0; i < 8; ++i) out[i] = uint8_t(bytes >> (8 * i));
#endif
}

// Byte i of `four` as bytes 2i and 2i + 1.
inline uint64_t doubled(uint32_t four) {
    // The four bytes are spread apart in two steps, then each is copied into the gap above it:
    // 0x44332211 becomes 0x0044003300220011, then 0x4444333322221111.
    uint64_t x = four;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    return x | x << 8;
}

// Pixel values plus `base`, eight at a time from whole bytes of the planes: the fetch gives
// them as the bytes of one word, added to byte by byte, without carries between them.
template <unsigned Repeat>
void penRow(FetchFn fetch, const uint8_t *const *planes, size_t row, uint8_t base, unsigned x0, unsigned x1,
            uint8_t *out) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    const uint64_t add = 0x0101010101010101ull * base;
    unsigned x = x0;
    while (x < x1) {
        const unsigned column = x >> 3;
        uint64_t values = fetch(planes, row + column);
        // The word path needs a byte-aligned x and eight pixels still wanted; ragged ends of the
        // range fall through to the loop below.
        if ((x & 7) == 0 && x + 8 <= x1) {
            // The low seven bits are added where a carry can reach only the byte's own top bit,
            // and the top bits are then mixed in by XOR. Value 0x81 with base 0x90 gives 0x01 +
            // 0x10 = 0x11, and the two top bits cancel, leaving 0x11, the sum modulo 256.
            const uint64_t pens = ((values & kLow7) + (add & kLow7)) ^ ((values ^ add) & kHigh);
            if (Repeat == 2) {
                // The low half holds the four leftmost pixels, so it goes out first.
                storeEight(doubled(uint32_t(pens)), out);
                storeEight(doubled(uint32_t(pens >> 32)), out + 8);
            } else {
                storeEight(pens, out);
            }
            out += 8 * Repeat;
            x += 8;
            continue;
        }
        values >>= 8 * (x & 7);
        const unsigned end = std::min(x1, (column + 1) * 8);
        for (; x < end; ++x, values >>= 8) {
            const uint8_t pen = uint8_t(values + base);
            *out++ = pen;
            if (Repeat == 2) *out++ = pen;
        }
    }
}

template <typename Sink>
void rowAs(const Playfield &screen, const ColourTable &colours, unsigned y, unsigned x0, unsigned x1, unsigned repeat,
           Sink out) {
    if (repeat == 2) rowWithRepeat<2>(screen, colours, y, x0, x1, out);
    else rowWithRepeat<1>(screen, colours, y, x0, x1, out);
}

} // namespace

PixelMode pixelModeOf(uint16_t modes, unsigned depth) {
    // HAM is tested first and wins when both mode bits are set. Half-brite needs exactly 6 planes;
    // with another depth the bit is ignored and pixels index the registers.
    if (modes & HAM) return depth > 6 ? PixelMode::Ham8 : PixelMode::Ham6;
    if ((modes & EXTRA_HALFBRITE) && depth == 6) return PixelMode::HalfBrite;
    return PixelMode::Indexed;
}

void buildColours(const Playfield &screen, ColourTable &out) {
    const uint16_t *reg = screen.registers;
    PixelMode mode = pixelModeOf(screen.modes, screen.depth);
    for (unsigned i = 0; i < 256; ++i) {
        // All 256 registers are read whatever the depth, so the array must be full size. A keep of
        // 0 makes each entry replace the colour outright, which the HAM branches below then
        // override.
        out.entry[i] = widen(reg[i]);
        out.keep[i] = 0;
    }
    out.lineStart = widen(reg[0]);
    if (mode == PixelMode::HalfBrite) {
        // The mask removes the bit that each gun's shift pushes into the gun below: 0x100 becomes
        // 0x080, then 0, instead of turning faint red into green.
        for (unsigned i = 0; i < 32; ++i) out.entry[32 + i] = widen((reg[i] >> 1) & 0x777);
    } else if (mode == PixelMode::Ham6) {
        // Bits 5-4: 00 register, 01 blue, 10 red, 11 green := bits 3-0 (a whole 4-bit gun).
        static constexpr Rgb keep[4] = {0, 0xFFFF00, 0x00FFFF, 0xFF00FF};
        static constexpr Rgb gun[4] = {0, 0x000011, 0x110000, 0x001100};
        for (unsigned v = 0; v < 256; ++v) {
            unsigned control = (v >> 4) & 3, data = v & 0xF;
            out.keep[v] = keep[control];
            // Multiplying by 0x11 in the gun's position widens the data. For v = 0x2A, control 2
            // and data 10 give 0xAA0000, so 0x123456 to the left becomes 0xAA3456.
            out.entry[v] = control ? data * gun[control] : widen(reg[data]);
        }
    } else if (mode == PixelMode::Ham8) {
        // Bits 7-6: 00 register, 01 blue, 10 red, 11 green: its top 6 bits := bits 5-0.
        static constexpr Rgb keep[4] = {0, 0xFFFF03, 0x03FFFF, 0xFF03FF};
        static constexpr unsigned shift[4] = {0, 2, 18, 10};
        for (unsigned v = 0; v < 256; ++v) {
            unsigned control = v >> 6, data = v & 63;
            out.keep[v] = keep[control];
            // The shifts leave each gun's low 2 bits clear for the held ones. For v = 0xBF, data
            // 63 gives 0xFC0000, and 0x123456 to the left becomes 0xFE3456.
            out.entry[v] = control ? Rgb(data) << shift[control] : widen(reg[data]);
        }
    }
}

void composeRow(const Playfield &screen, const ColourTable &colours, unsigned y, unsigned x0, unsigned x1,
                unsigned repeat, Rgb *out) {
    rowAs(screen, colours, y, x0, x1, repeat, ToRgb{out});
}

void composeRowBytes(const Playfield &screen, const ByteForm &form, unsigned y, unsigned x0, unsigned x1,
                     unsigned repeat, uint8_t *out) {
    if (form.colours) {
        rowAs(screen, *form.colours, y, x0, x1, repeat, ToRgbBytes{out});
        return;
    }
    // Without colours the mode is not consulted, so HAM and half-brite pixels come out as raw
    // values plus the base.
    FetchFn fetch = kFetch[std::min(screen.depth, 8u)];
    const size_t row = size_t(y) * screen.bytesPerRow;
    if (repeat == 2) penRow<2>(fetch, screen.planes, row, form.penBase, x0, x1, out);
    else penRow<1>(fetch, screen.planes, row, form.penBase, x0, x1, out);
}

Monitor Monitor::forDisplay(unsigned columns, unsigned rows) {
    Monitor m;
    // Rounding up to even keeps doubled pixels whole: 641 columns become 642. The cap of 4096 is
    // itself even, so rounding cannot exceed it.
    unsigned shownColumns = (std::min(std::max(columns, 2u), kMaxNormal) + 1) & ~1u;
    // 256 rows give 512 and 400 stay 400. Doubling happens only up to 300, so it cannot overflow.
    unsigned shownRows = std::min(rows > 300 ? rows : 2 * rows, kMaxNormal);
    m.width = shownColumns + 2 * kMarginX;
    m.height = std::max(shownRows, 1u) + 2 * kMarginY;
    m.originX = kMarginX;
    m.originY = kMarginY;
    return m;
}

void composeMonitor(const Monitor &monitor, const Playfield *screen, int dx, int dy, Rgb *frame) {
    if (!screen) {
        memset(frame, 0, monitor.pixels() * sizeof(Rgb));
        return;
    }
    ColourTable colours;
    buildColours(*screen, colours);
    composeMonitor(monitor, screen, colours, dx, dy, frame);
}

ScreenPlace placeScreen(const Monitor &monitor, const Playfield &screen, int dx, int dy) {
    ScreenPlace p;
    p.xs = (screen.modes & (HIRES | SUPERHIRES)) ? 1 : 2;
    p.ys = (screen.modes & LACE) ? 1 : 2;
    const long xs = p.xs, ys = p.ys;
    p.left = long(monitor.originX) + long(dx) * xs;
    p.top = long(monitor.originY) + long(dy) * ys;
    // The screen's pixels whose columns lie inside the picture. The origin and the width are
    // even, so a doubled pixel never straddles an edge.
    const long xa = std::max(0L, (-p.left + xs - 1) / xs);
    // With a 768-column picture, a 320-pixel low-resolution screen and dx = -40, left is -16, xa
    // is 8 and xb is min(320, 392) = 320.
    const long xb = std::min(long(screen.width), (long(monitor.width) - p.left) / xs);
    const long ya = std::max(0L, (-p.top + ys - 1) / ys);
    // Rounded up, unlike xb, because the picture's height can be odd; a doubled row cut by the
    // bottom edge still shows its first line.
    const long yb = std::min(long(screen.height), (long(monitor.height) - p.top + ys - 1) / ys);
    // The bounds keep their zeros, so screenRow answers -1 for every y and callers draw only
    // black.
    if (xa >= xb || ya >= yb) return p; // nothing shows
    p.xa = unsigned(xa);
    p.xb = unsigned(xb);
    p.ya = unsigned(ya);
    p.yb = unsigned(yb);
    return p;
}

long ScreenPlace::screenRow(unsigned y) const {
    const long offset = long(y) - top;
    // Tested before dividing, since division truncates towards zero and -1 / 2 would count as row
    // 0.
    if (offset < 0) return -1;
    const long row = offset / long(ys);
    return row >= long(ya) && row < long(yb) ? row : -1;
}

void composeMonitorRow(const Monitor &monitor, const Playfield &screen, const ScreenPlace &placed, const ByteForm &form,
                       unsigned y, uint8_t *out) {
    const size_t sample = form.colours ? 3 : 1;
    const long row = placed.screenRow(y);
    if (row < 0) {
        memset(out, 0, monitor.width * sample);
        return;
    }
    // left may be negative, but xa was chosen so that this sum is not; the cast to an unsigned
    // size relies on that.
    const size_t before = size_t(placed.left + long(placed.xa) * placed.xs) * sample;
    const size_t shown = size_t(placed.xb - placed.xa) * placed.xs * sample;
    memset(out, 0, before);
    composeRowBytes(screen, form, unsigned(row), placed.xa, placed.xb, placed.xs, out + before);
    memset(out + before + shown, 0, monitor.width * sample - before - shown);
}

void composeMonitor(const Monitor &monitor, const Playfield *screen, const ColourTable &colours, int dx, int dy,
                    Rgb *frame) {
    const size_t width = monitor.width;
    memset(frame, 0, monitor.pixels() * sizeof(Rgb));
    if (!screen || screen->width == 0 || screen->height == 0) return;
    const ScreenPlace placed = placeScreen(monitor, *screen, dx, dy);
    const size_t shown = size_t(placed.xb - placed.xa) * placed.xs;
    for (unsigned y = 0; y < monitor.height; ++y) {
        const long row = placed.screenRow(y);
        if (row < 0) continue;
        Rgb *out = frame + y * width + size_t(placed.left + long(placed.xa) * placed.xs);
        if (y > 0 && placed.screenRow(y - 1) == row) memcpy(out, out - width, shown * sizeof(Rgb));
        else composeRow(*screen, colours, unsigned(row), placed.xa, placed.xb, placed.xs, out);
    }
}

} // namespace host::display
