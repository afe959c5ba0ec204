// PNG files of what the display shows (libpng): 8-bit RGB, one pixel per Rgb given.
#ifndef HOST_DISPLAY_CAPTURE_H
#define HOST_DISPLAY_CAPTURE_H

#include "host/display/compositor.h"

#include <functional>
#include <string>

namespace host::display {

// Fills row y (width pixels) of the picture.
using RowSource = std::function<void(unsigned y, Rgb *row)>;

// Writes a width x height picture row by row. False, with the reason, when the file cannot be
// written; a partly written file is removed.
bool writePng(const std::string &path, unsigned width, unsigned height, const RowSource &rows,
              std::string &error);

} // namespace host::display

#endif
