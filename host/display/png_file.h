// PNG files of the display's pictures, written with zlib: 8 bits a pixel indexed, or 8-bit RGB,
// not interlaced. A row the same as the one above it is filtered "up" (all zeros, which zlib
// takes in far fewer steps and bytes than a copy); every other row is unfiltered.
//
// The image data may be compressed in parts on several threads. Each part is a raw deflate
// stream of whole rows that ends on a byte boundary (a sync flush), the last one finished; one
// after another, behind the zlib header and before the Adler-32 of all rows (combined from the
// parts'), they are the one zlib stream that a PNG's IDAT chunks hold together.
#ifndef HOST_DISPLAY_PNG_FILE_H
#define HOST_DISPLAY_PNG_FILE_H

#include "host/display/compositor.h"

#include "common/files.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host::display {

// Row y of the picture as the file holds it (after the filter byte): red, green and blue bytes
// of each pixel, or a pen value a byte when it has a palette. Either made in `room` (room for
// one row) or kept elsewhere: the bytes the returned pointer points to. Null when row y (> 0) is
// the same as row y - 1. Called from several threads at once when the picture is compressed in
// parts.
using RowSource = std::function<const uint8_t *(unsigned y, uint8_t *room)>;

struct PngPicture {
    unsigned width = 0, height = 0;
    std::vector<Rgb> palette; // empty: the rows are colours; else at most 256 colours
    RowSource rows;
};

// Colours as the rows of an RGB picture hold them: red, green, blue.
void packColours(const Rgb *colours, unsigned count, uint8_t *out);

// What writing pictures needs on one thread at a time: the compressor, the parts and the
// output, kept from picture to picture so that a picture costs no allocation once they have
// grown. Made on first use (memory that runs out then is thrown as std::bad_alloc), owned here
// rather than by the thread, so that nothing is left to the thread's exit.
class PngScratch {
  public:
    PngScratch();
    ~PngScratch(); // where Buffers is whole
    struct Buffers;
    Buffers &buffers();

  private:
    std::unique_ptr<Buffers> buffers_;
};

// A second thread that runs one job at a time while its caller does other work.
class PictureWorker {
  public:
    PictureWorker() = default;
    ~PictureWorker();
    PictureWorker(const PictureWorker &) = delete;
    PictureWorker &operator=(const PictureWorker &) = delete;
    // Runs `job()` on the worker (started on the first call); `job` must live until finish().
    // Taken by reference, as a pointer and a caller: a capture makes nothing on the heap.
    template <typename Job>
    void start(Job &job) {
        start([](void *context) { (*static_cast<Job *>(context))(); }, &job);
    }
    // Waits until the job has run; what it threw (memory running out), for the caller to throw
    // once nothing runs on its data any more, else null.
    [[nodiscard]] std::exception_ptr finish();
    PngScratch &scratch() { return scratch_; } // for the jobs that run on it

  private:
    void start(void (*run)(void *context), void *context);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    void (*run_)(void *context) = nullptr; // the job, while there is one
    void *context_ = nullptr;
    std::exception_ptr failure_;
    PngScratch scratch_;
    bool quit_ = false;
};

// Writes the picture into `file` (started, not committed), its rows compressed in parts on the
// `helpers` (none: all on this thread; each with its own scratch) and on this thread, with
// `scratch`. False, with the reason, when it cannot be written.
bool writePng(files::Replacement &file, const PngPicture &picture, PngScratch &scratch, PictureWorker *const *helpers,
              unsigned helperCount, std::string &error);

} // namespace host::display

#endif
