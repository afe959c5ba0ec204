#include "host/display/capture.h"

#include <dirent.h>
#include <errno.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::display {
namespace {

struct PngFailure {
    jmp_buf jump;
    char message[200];
};

void onError(png_structp png, png_const_charp message) {
    auto *failure = static_cast<PngFailure *>(png_get_error_ptr(png));
    snprintf(failure->message, sizeof failure->message, "%s", message);
    longjmp(failure->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng writes a chunk in four pieces (length, type, data, check): gathered into large writes,
// not one system call each.
struct PngSink {
    files::Replacement &file;
    std::vector<png_byte> &buffer; // its capacity: the size of one write
    bool flush() {
        bool ok = buffer.empty() || file.write(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
};

void onWrite(png_structp png, png_bytep data, size_t length) {
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    if (sink->buffer.size() + length > sink->buffer.capacity() && !sink->flush()) png_error(png, strerror(errno));
    if (length >= sink->buffer.capacity()) {
        if (!sink->file.write(data, length)) png_error(png, strerror(errno));
        return;
    }
    sink->buffer.insert(sink->buffer.end(), data, data + length);
}

void onFlush(png_structp) {}

// One row of the picture as the file holds it: pen values narrowed to bytes, or colours split
// into their three guns.
void packRow(const Rgb *pixels, unsigned width, bool indexed, png_byte *out) {
    if (indexed) {
        for (unsigned x = 0; x < width; ++x) out[x] = png_byte(pixels[x]);
        return;
    }
    for (unsigned x = 0; x < width; ++x, out += 3) {
        out[0] = png_byte(pixels[x] >> 16);
        out[1] = png_byte(pixels[x] >> 8);
        out[2] = png_byte(pixels[x]);
    }
}

constexpr size_t kWriteSize = 64 * 1024; // one write, one IDAT chunk

bool isDigits(const std::string &text, size_t from, size_t to) {
    if (to < from + 4) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

} // namespace

bool isCaptureName(const std::string &name) {
    for (const char *stem : {"front-", "display-"}) {
        size_t length = strlen(stem);
        if (name.size() > length + 4 && name.compare(0, length, stem) == 0 && name.ends_with(".png"))
            return isDigits(name, length, name.size() - 4);
    }
    return false;
}

// libpng reports errors by longjmp: everything with a destructor is made before the setjmp, and
// only libpng's own (C) frames and onWrite, which holds nothing, lie between it and the jump.
bool writePng(files::Replacement &file, const PngPicture &picture, std::string &error) {
    const unsigned width = picture.width, height = picture.height;
    const bool indexed = !picture.palette.empty();
    if (width == 0 || height == 0 || picture.palette.size() > 256) {
        error = "not a picture to write";
        return false;
    }
    // Kept from picture to picture (a run captures hundreds); per thread, as a screenshot is
    // written on the hardware thread while the program's thread may capture.
    thread_local std::vector<Rgb> pixels;
    thread_local std::vector<png_byte> bytes, buffer;
    pixels.resize(width);
    bytes.resize(size_t(width) * (indexed ? 1 : 3));
    buffer.clear();
    buffer.reserve(kWriteSize);
    PngSink sink{file, buffer};
    png_color palette[256];
    for (size_t i = 0; i < picture.palette.size(); ++i)
        palette[i] = {png_byte(picture.palette[i] >> 16), png_byte(picture.palette[i] >> 8),
                      png_byte(picture.palette[i])};
    PngFailure failure{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(failure.jump)) {
        png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
        error = failure.message[0] ? failure.message : "out of memory";
        return false;
    }
    png_set_write_fn(png, &sink, onWrite, onFlush);
    png_set_compression_level(png, 1);
    // A smaller hash table than zlib's default (8): less to clear for each picture and fewer
    // cache misses, and on these pictures no larger a file.
    png_set_compression_mem_level(png, 4);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_buffer_size(png, kWriteSize);
    // Pen values are below the palette's size by construction: libpng's check of every pixel
    // against it, byte by byte, cost a fifth of the writing.
    png_set_check_for_invalid_index(png, 0);
    png_set_IHDR(png, info, width, height, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) png_set_PLTE(png, info, palette, int(picture.palette.size()));
    png_write_info(png, info);
    for (unsigned y = 0; y < height; ++y) {
        packRow(picture.rows(y, pixels.data()), width, indexed, bytes.data());
        png_write_row(png, bytes.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (!sink.flush()) {
        error = strerror(errno);
        return false;
    }
    return true;
}

// A capture needs no flush to the disk: it only has to be whole if the process ends.
bool writePng(const std::string &path, const PngPicture &picture, std::string &error) {
    files::Replacement file;
    std::string why;
    bool ok = file.start(path) || (why = strerror(errno), false);
    ok = ok && writePng(file, picture, why);
    ok = ok && (file.commit(false) || (why = strerror(errno), false));
    if (!ok) error = "cannot write " + path + ": " + why;
    return ok;
}

bool CaptureFolder::open(const std::string &folder, bool withDisplay, std::string &error) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        error = "the capture folder " + folder +
                (errno == ENOENT ? " does not exist" : ": " + std::string(strerror(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = "the capture folder " + folder + " is not a folder";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "the capture folder " + folder + " cannot be written: " + strerror(errno);
        return false;
    }
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        error = "the capture folder " + folder + " cannot be read: " + strerror(errno);
        return false;
    }
    std::vector<std::string> earlier;
    while (struct dirent *entry = readdir(dir))
        if (isCaptureName(entry->d_name)) earlier.push_back(entry->d_name);
    closedir(dir);
    for (const std::string &name : earlier) {
        std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = "cannot remove the earlier capture " + path + ": " + strerror(errno);
            return false;
        }
    }
    files::removeStaleTemporaries(folder);
    folder_ = folder;
    withDisplay_ = withDisplay;
    count_ = 0;
    return true;
}

PictureWorker::~PictureWorker() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void PictureWorker::start(const std::function<void()> &job) {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            for (;;) {
                changed_.wait(lock, [&] { return job_ || quit_; });
                if (!job_) return;
                lock.unlock();
                (*job_)();
                lock.lock();
                job_ = nullptr;
                changed_.notify_all();
            }
        });
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
    }
    changed_.notify_all();
}

void PictureWorker::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !job_; });
}

bool CaptureFolder::write(const PngPicture &front, const PngPicture &display, std::string &error) {
    char name[32];
    snprintf(name, sizeof name, "%04u.png", count_ + 1);
    const std::string paths[2] = {folder_ + "/front-" + name, folder_ + "/display-" + name};
    const unsigned count = withDisplay_ ? 2 : 1;
    files::Replacement files[2];
    std::string why[2];
    bool ok = true;
    for (unsigned i = 0; i < count && ok; ++i) ok = files[i].start(paths[i]) || (why[0] = strerror(errno), false);
    if (ok && count == 2) {
        // The two pictures are independent: the front one on the worker, the display one here.
        bool frontOk = false;
        const std::function<void()> writeFront = [&] { frontOk = writePng(files[0], front, why[0]); };
        worker_.start(writeFront);
        bool displayOk = writePng(files[1], display, why[1]);
        worker_.finish();
        ok = frontOk && displayOk;
    } else if (ok) {
        ok = writePng(files[0], front, why[0]);
    }
    // Renamed only once both are whole; a display picture that cannot take its name takes the
    // front one's with it.
    if (ok) {
        unsigned committed = 0;
        while (committed < count && files[committed].commit(false)) ++committed;
        if (committed == count) {
            ++count_;
            return true;
        }
        why[0] = strerror(errno);
        for (unsigned i = 0; i < committed; ++i) unlink(paths[i].c_str());
    }
    error = "cannot write " + paths[0] + (count == 2 ? " and " + paths[1] : "") + ": " +
            (why[0].empty() ? why[1] : why[0]);
    return false;
}

// Written whole under a name of this process's own, then linked to the first free name: link()
// refuses a name that is taken, where a rename would replace the file.
bool writeScreenshot(const std::string &stem, const Monitor &monitor, const Rgb *frame, std::string &name,
                     std::string &error) {
    const std::string hidden = "." + stem + "-screenshot." + std::to_string(getpid()) + ".png";
    PngPicture picture{
        monitor.width, monitor.height, {}, [&](unsigned y, Rgb *) { return frame + size_t(y) * monitor.width; }};
    if (!writePng(hidden, picture, error)) return false;
    for (unsigned n = 1; n < 1000000; ++n) {
        char number[16];
        snprintf(number, sizeof number, "-%04u.png", n);
        name = stem + number;
        if (link(hidden.c_str(), name.c_str()) == 0) {
            unlink(hidden.c_str());
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot write " + name + ": " + strerror(errno);
    unlink(hidden.c_str());
    return false;
}

// Pen values as the pictures' pixels: value v shows as `first` + v, so a palette of the
// screen's colours (after `first` others) colours them.
static void penValues(ColourTable &table, Rgb first) {
    for (unsigned v = 0; v < 256; ++v) {
        table.entry[v] = first + v;
        table.keep[v] = 0;
    }
}

bool CaptureFolder::writeScreen(const Playfield &screen, const Monitor &monitor, int dx, int dy,
                                std::vector<Rgb> &frame, std::string &error) {
    ColourTable colours;
    buildColours(screen, colours);
    const PixelMode mode = pixelModeOf(screen.modes, screen.depth);
    const bool indexed = mode == PixelMode::Indexed || mode == PixelMode::HalfBrite;
    const unsigned pens = 1u << screen.depth;
    ColourTable pensOnly;
    penValues(pensOnly, 0);
    PngPicture front{screen.width, screen.height, {}, {}};
    if (indexed) front.palette.assign(colours.entry, colours.entry + pens);
    const ColourTable &frontTable = indexed ? pensOnly : colours;
    front.rows = [&](unsigned y, Rgb *room) {
        composeRow(screen, frontTable, y, 0, screen.width, 1, room);
        return room;
    };

    // The monitor picture is indexed too when its black can take a pen of its own: value 0,
    // the screen's pens from 1.
    // Composed when its first row is asked for: on this thread, while the worker writes the
    // front picture.
    PngPicture display{monitor.width, monitor.height, {}, {}};
    ColourTable shifted;
    const bool shift = indexed && pens < 256;
    if (withDisplay_) {
        frame.resize(monitor.pixels());
        if (shift) {
            penValues(shifted, 1);
            display.palette.push_back(0);
            display.palette.insert(display.palette.end(), colours.entry, colours.entry + pens);
        }
        display.rows = [&](unsigned y, Rgb *) {
            if (y == 0) composeMonitor(monitor, &screen, shift ? shifted : colours, dx, dy, frame.data());
            return frame.data() + size_t(y) * monitor.width;
        };
    }
    return write(front, display, error);
}

} // namespace host::display
