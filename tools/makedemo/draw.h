// Small drawing aids for the procedural demo content: palette ramps, ordered dithering,
// discs, thick curves and a blocky font, all on indexed pictures.
#ifndef TOOLS_MAKEDEMO_DRAW_H
#define TOOLS_MAKEDEMO_DRAW_H

#include <initializer_list>
#include <stdint.h>
#include <string_view>

#include "tools/iffwrite/picture.h"

namespace demo {

using iffwrite::Picture;
using iffwrite::Rgb;

// 4x4 ordered-dither threshold of a pixel, in (0, 1).
float bayer(int x, int y);

// Entry of a ramp of `count` entries from `first` for t in [0, 1] (clamped), dithered between
// neighbouring entries.
uint8_t ramp(int first, int count, float t, int x, int y);

// Fills palette entries first .. first + count - 1 with colours running evenly through `keys`.
void fillRamp(Picture &picture, int first, int count, std::initializer_list<Rgb> keys);

// Pixel when inside the picture.
void plot(Picture &picture, int x, int y, uint8_t colour);

// A filled disc.
void disc(Picture &picture, float cx, float cy, float r, uint8_t colour);

// A quadratic curve from p0 through control p1 to p2, its width falling from w0 to w2.
void curve(Picture &picture, float x0, float y0, float x1, float y1, float x2, float y2, float w0, float w2,
           uint8_t colour);

// Text in a 5x7 font (capitals, digits, space), each font pixel scale x scale, glyph row r
// in rowColour[r].
inline constexpr int kGlyphWidth = 5, kGlyphHeight = 7;
int textWidth(std::string_view text, int scale);
void text(Picture &picture, std::string_view s, int x, int y, int scale, const uint8_t (&rowColour)[7]);

} // namespace demo

#endif
