// PNG files of what the display shows (libpng): 8-bit RGB, one pixel per Rgb given.
#ifndef HOST_DISPLAY_CAPTURE_H
#define HOST_DISPLAY_CAPTURE_H

#include "host/display/compositor.h"

#include <functional>
#include <string>

namespace host::display {

// Fills row y (width pixels) of the picture.
using RowSource = std::function<void(unsigned y, Rgb *row)>;

// Writes a width x height picture row by row under a temporary name beside `path`, which takes
// the name when the file is complete: a picture under its final name is always whole. False,
// with the reason, when the file cannot be written; nothing is left behind then.
bool writePng(const std::string &path, unsigned width, unsigned height, const RowSource &rows, std::string &error);

// Makes the capture folder if need be and removes the temporaries that an earlier run, ended
// while writing, left in it.
void prepareCaptureFolder(const std::string &folder);

} // namespace host::display

#endif
