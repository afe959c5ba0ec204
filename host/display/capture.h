// The capture folder, screenshots and the PNG files they hold (png_file.h): a picture whose
// pixels are pen values of 256 colours or fewer is written indexed (8 bits a pixel and a
// palette), any other as 8-bit RGB.
#ifndef HOST_DISPLAY_CAPTURE_H
#define HOST_DISPLAY_CAPTURE_H

#include "host/display/compositor.h"
#include "host/display/png_file.h"

#include "common/files.h"

#include <string>
#include <vector>

namespace host::display {

// Writes the picture under a temporary name beside `path`, which takes the name when the file
// is complete: a picture under its final name is always whole. False, with the reason, when the
// file cannot be written; nothing is left behind then.
bool writePng(const std::string &path, const PngPicture &picture, std::string &error);

// The folder that `capture=` names, for one run: front-NNNN.png (the front screen at its own
// size) and display-NNNN.png (the whole monitor picture) at each ScreenToFront, NNNN from 0001.
class CaptureFolder {
  public:
    // Checks that `folder` is a folder the run can write into, removes the captures an earlier
    // run left (only files of its naming: front-NNNN.png, display-NNNN.png and the temporaries
    // of ended processes), so that what the folder holds after the run is this run's. False,
    // with one line that says why, when it is not fit.
    bool open(const std::string &folder, bool withDisplay, std::string &error);

    // The next pair: both pictures written under temporary names (at once, each in parts on
    // threads of its own: the front one on a worker, the display one on this thread), then both
    // renamed; a failure at any step leaves neither. `display` is ignored when the run writes
    // no display pictures.
    bool write(const PngPicture &front, const PngPicture &display, std::string &error);

    // The pair of one ScreenToFront: `screen` as it shows, at its own size, and the monitor
    // picture with it placed at (dx, dy) as composeMonitor places it, each row composed as it
    // is compressed.
    bool writeScreen(const Playfield &screen, const Monitor &monitor, int dx, int dy, std::string &error);

    bool withDisplay() const { return withDisplay_; }
    unsigned written() const { return count_; }

  private:
    std::string folder_;
    bool withDisplay_ = true;
    unsigned count_ = 0;
    PictureWorker front_; // writes the front picture while the caller writes the display one
    // The threads that take each picture's parts (measured on the demo: more gain little).
    static constexpr unsigned kFrontThreads = 4, kDisplayThreads = 6;
    static constexpr unsigned kHelpers = kFrontThreads - 1 + kDisplayThreads - 1;
    PictureWorker parts_[kHelpers]; // compress parts of the pictures
    PngScratch scratch_;            // the caller's side of writing them

    // What writeScreen's pictures are made from, and the pictures: kept from capture to
    // capture, so that one allocates nothing once they have grown.
    struct Sources {
        const Playfield *screen = nullptr;
        const Monitor *monitor = nullptr;
        ScreenPlace placed;
        ByteForm front, display;
    } sources_;
    PngPicture frontPicture_, displayPicture_;
};

// The exit code of a run whose capture could not be written.
inline constexpr int kCaptureFailedExit = 5;

// A screenshot of the monitor picture at 1x into the current folder, as <stem>-NNNN.png with
// the first NNNN (from 0001) that no file has: it never replaces a file. `name` is the one
// written.
bool writeScreenshot(const std::string &stem, const Monitor &monitor, const Rgb *frame, std::string &name,
                     std::string &error);

// True for front-NNNN.png and display-NNNN.png (four digits or more).
bool isCaptureName(const std::string &name);

} // namespace host::display

#endif
