/*
 * Draws shapes, text and dithered colour ramps into a picture whose pixels are palette entry
 * numbers. A ramp takes two steps that must agree on first and count: fillRamp puts the colours
 * into the palette, and ramp picks an entry for each pixel, with bayer deciding between two
 * neighbours. Curves are built from discs, and discs and text reach the picture through plot,
 * which drops whatever falls outside, so callers may let shapes overhang the edges. Nothing is
 * blended and no state is kept between calls: a later shape simply replaces an earlier one.
 */
#include "tools/makedemo/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace demo {

float bayer(int x, int y) {
    static constexpr uint8_t kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The half step puts the thresholds at 1/32 to 31/32, so a fraction of 0 never passes one. The
    // masks repeat the matrix every 4 pixels.
    return (float(kMatrix[y & 3][x & 3]) + 0.5f) / 16.0f;
}

// With first 1, count 10 and t 0.5, pos is 4.5: the base entry is 5, and the 8 of 16 thresholds
// below 0.5 raise their pixels to 6, an even mix.
uint8_t ramp(int first, int count, float t, int x, int y) {
    float pos = std::clamp(t, 0.0f, 1.0f) * float(count - 1);
    int base = int(pos);
    // At the top end there is no next entry to mix with; this also covers a ramp of a single
    // entry.
    if (base >= count - 1) return uint8_t(first + count - 1);
    return uint8_t(first + base + (pos - float(base) > bayer(x, y) ? 1 : 0));
}

// Needs at least one key, as positions are scaled by k.size() - 1. Ten entries over six keys place
// entry 1 at 5/9 of the way from the first key to the second: red 16 and 58 give 39.
void fillRamp(Picture &picture, int first, int count, std::initializer_list<Rgb> keys) {
    std::vector<Rgb> k(keys);
    // Only ever grows the palette, so entries set earlier survive.
    if (picture.palette.size() < size_t(first + count)) picture.palette.resize(size_t(first + count));
    for (int i = 0; i < count; ++i) {
        float pos = count > 1 ? float(i) / float(count - 1) * float(k.size() - 1) : 0.0f;
        // On the last key b stays equal to a, so the mix does not read past the end.
        size_t a = std::min(size_t(pos), k.size() - 1), b = std::min(a + 1, k.size() - 1);
        float f = pos - float(a);
        auto mix = [f](uint8_t p, uint8_t q) { return uint8_t(std::lround(p + (q - p) * f)); };
        picture.palette[size_t(first + i)] = {mix(k[a].r, k[b].r), mix(k[a].g, k[b].g), mix(k[a].b, k[b].b)};
    }
}

void plot(Picture &picture, int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < picture.width && y < picture.height) picture.at(x, y) = colour;
}

void disc(Picture &picture, float cx, float cy, float r, uint8_t colour) {
    for (int y = int(std::floor(cy - r)); y <= int(std::ceil(cy + r)); ++y)
        for (int x = int(std::floor(cx - r)); x <= int(std::ceil(cx + r)); ++x) {
            // Tests the pixel's centre, hence the 0.5. A radius under about 0.7 can miss every
            // centre and draw nothing.
            float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
            if (dx * dx + dy * dy <= r * r) plot(picture, x, y, colour);
        }
}

// Stamps overlapping discs along the curve. The path over the control point is at least as long as
// the curve, so two steps per pixel of it put the discs about half a pixel apart or closer on
// average, which closes the gaps thin discs would leave.
void curve(Picture &picture, float x0, float y0, float x1, float y1, float x2, float y2, float w0, float w2,
           uint8_t colour) {
    float length = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1);
    // At least 2 steps, so that coinciding points do not lead to a division by zero.
    int steps = std::max(2, int(length * 2));
    for (int i = 0; i <= steps; ++i) {
        float t = float(i) / float(steps), u = 1 - t;
        float x = u * u * x0 + 2 * u * t * x1 + t * t * x2;
        float y = u * u * y0 + 2 * u * t * y1 + t * t * y2;
        disc(picture, x, y, (w0 + (w2 - w0) * t) / 2, colour);
    }
}

namespace {

struct Glyph {
    char c;
    uint8_t rows[7]; // five bits a row, leftmost in bit 4
};

// Rows run from top to bottom: 'L' is six times 0x10, the leftmost pixel, then 0x1f, a full row.
constexpr Glyph kFont[] = {
    {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}}, {'B', {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e}},
    {'C', {0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e}}, {'D', {0x1e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1e}},
    {'E', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f}}, {'F', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10}},
    {'G', {0x0e, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0f}}, {'H', {0x11, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
    {'I', {0x0e, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0e}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0c}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}},
    {'M', {0x11, 0x1b, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}}, {'P', {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10}},
    {'Q', {0x0e, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0d}}, {'R', {0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11}},
    {'S', {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e}}, {'T', {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0a, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0a}}, {'X', {0x11, 0x11, 0x0a, 0x04, 0x0a, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0a, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f}},
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}}, {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}}, {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}}, {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}}, {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}}, {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
};

// Null for a character without a glyph, which includes the space and small letters.
const Glyph *glyphFor(char c) {
    for (const Glyph &g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

} // namespace

// Each character takes 6 font pixels, less the gap after the last: six letters at scale 4 give 6 *
// 24 - 4 = 140.
int textWidth(std::string_view s, int scale) {
    return s.empty() ? 0 : int(s.size()) * (kGlyphWidth + 1) * scale - scale;
}

void text(Picture &picture, std::string_view s, int x, int y, int scale, const uint8_t (&rowColour)[7]) {
    for (char c : s) {
        if (const Glyph *g = glyphFor(c))
            for (int row = 0; row < kGlyphHeight; ++row)
                for (int col = 0; col < kGlyphWidth; ++col)
                    if (g->rows[row] >> (kGlyphWidth - 1 - col) & 1)
                        for (int dy = 0; dy < scale; ++dy)
                            for (int dx = 0; dx < scale; ++dx)
                                plot(picture, x + col * scale + dx, y + row * scale + dy, rowColour[row]);
        // Advances even without a glyph, so a space leaves a gap and the result agrees with
        // textWidth.
        x += (kGlyphWidth + 1) * scale;
    }
}

} // namespace demo
