// PNG files of what the display shows (libpng), and the capture folder they go to.
//
// A picture whose pixels are pen values of 256 colours or fewer is written indexed (8 bits a
// pixel and a palette), any other as 8-bit RGB. Both with no row filter, zlib at level 1 and
// memory level 4: measured on the programs' screens (bench/startup), that writes fastest of
// the filters, strategies, levels and memory levels libpng offers, and the files are no larger.
#ifndef HOST_DISPLAY_CAPTURE_H
#define HOST_DISPLAY_CAPTURE_H

#include "host/display/compositor.h"

#include "common/files.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host::display {

// Row y (width pixels) of the picture: colours, or pen values when it has a palette. Either
// made in `room` (width pixels) or kept elsewhere: the pixels the returned pointer points to.
using RowSource = std::function<const Rgb *(unsigned y, Rgb *room)>;

struct PngPicture {
    unsigned width = 0, height = 0;
    std::vector<Rgb> palette; // empty: the rows are colours; else at most 256 colours
    RowSource rows;
};

// Writes the picture into `file` (started, not committed). False, with the reason, when it
// cannot be written.
bool writePng(files::Replacement &file, const PngPicture &picture, std::string &error);

// Writes the picture under a temporary name beside `path`, which takes the name when the file
// is complete: a picture under its final name is always whole. False, with the reason, when the
// file cannot be written; nothing is left behind then.
bool writePng(const std::string &path, const PngPicture &picture, std::string &error);

// A second thread that writes one picture while the caller writes another.
class PictureWorker {
  public:
    PictureWorker() = default;
    ~PictureWorker();
    PictureWorker(const PictureWorker &) = delete;
    PictureWorker &operator=(const PictureWorker &) = delete;
    // Runs `job` on the worker (started on the first call); `job` must live until finish().
    void start(const std::function<void()> &job);
    void finish(); // waits until the job has run

  private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()> *job_ = nullptr;
    bool quit_ = false;
};

// The folder that `capture=` names, for one run: front-NNNN.png (the front screen at its own
// size) and display-NNNN.png (the whole monitor picture) at each ScreenToFront, NNNN from 0001.
class CaptureFolder {
  public:
    // Checks that `folder` is a folder the run can write into, removes the captures an earlier
    // run left (only files of its naming: front-NNNN.png, display-NNNN.png and the temporaries
    // of ended processes), so that what the folder holds after the run is this run's. False,
    // with one line that says why, when it is not fit.
    bool open(const std::string &folder, bool withDisplay, std::string &error);

    // The next pair: both pictures written under temporary names (at once, on two threads),
    // then both renamed; a failure at any step leaves neither. `display` is ignored when the run
    // writes no display pictures.
    bool write(const PngPicture &front, const PngPicture &display, std::string &error);

    // The pair of one ScreenToFront: `screen` as it shows, at its own size, and the monitor
    // picture with it placed at (dx, dy) as composeMonitor places it. `frame` is room for the
    // monitor picture.
    bool writeScreen(const Playfield &screen, const Monitor &monitor, int dx, int dy, std::vector<Rgb> &frame,
                     std::string &error);

    bool withDisplay() const { return withDisplay_; }
    unsigned written() const { return count_; }

  private:
    std::string folder_;
    bool withDisplay_ = true;
    unsigned count_ = 0;
    PictureWorker worker_; // writes the front picture while the caller writes the display one
};

// The exit code of a run whose capture could not be written.
inline constexpr int kCaptureFailedExit = 3;

// A screenshot of the monitor picture at 1x into the current folder, as <stem>-NNNN.png with
// the first NNNN (from 0001) that no file has: it never replaces a file. `name` is the one
// written.
bool writeScreenshot(const std::string &stem, const Monitor &monitor, const Rgb *frame, std::string &name,
                     std::string &error);

// True for front-NNNN.png and display-NNNN.png (four digits or more).
bool isCaptureName(const std::string &name);

} // namespace host::display

#endif
