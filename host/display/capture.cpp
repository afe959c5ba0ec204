#include "host/display/capture.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::display {
namespace {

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

namespace {

// The picture as the file at `path`; else false, with the reason in `why`. A capture needs no
// flush to the disk: it only has to be whole if the process ends.
bool writePngFile(const std::string &path, const PngPicture &picture, std::string &why) {
    files::Replacement file;
    bool ok = file.start(path) || (why = strerror(errno), false);
    PngScratch scratch;
    ok = ok && writePng(file, picture, scratch, nullptr, 0, why);
    return ok && (file.commit(false) || (why = strerror(errno), false));
}

} // namespace

bool writePng(const std::string &path, const PngPicture &picture, std::string &error) {
    std::string why;
    if (writePngFile(path, picture, why)) return true;
    error = "cannot write " + path + ": " + why;
    return false;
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

bool CaptureFolder::write(const PngPicture &front, const PngPicture &display, std::string &error) {
    char name[32];
    snprintf(name, sizeof name, "%04u.png", count_ + 1);
    const std::string paths[2] = {folder_ + "/front-" + name, folder_ + "/display-" + name};
    const unsigned count = withDisplay_ ? 2 : 1;
    files::Replacement files[2];
    std::string why[2];
    // open() cleared the folder's stale temporaries: looking again for each file would read the
    // whole folder, which grows by two files a capture.
    auto start = [&](unsigned i) { return files[i].start(paths[i], false) || (why[i] = strerror(errno), false); };
    PictureWorker *helpers[kHelpers];
    for (unsigned i = 0; i < kHelpers; ++i) helpers[i] = &parts_[i];
    bool ok = false;
    if (count == 2) {
        // The two pictures are independent: the front one on a worker (its file too, and
        // helpers of its own), the display one here (and helpers).
        bool frontOk = false;
        auto writeFront = [&] {
            frontOk = start(0) && writePng(files[0], front, front_.scratch(), helpers + kDisplayThreads - 1,
                                           kFrontThreads - 1, why[0]);
        };
        front_.start(writeFront);
        // Memory that runs out on either side is thrown on once the worker is done with the files.
        std::exception_ptr failure;
        try {
            ok = start(1) && writePng(files[1], display, scratch_, helpers, kDisplayThreads - 1, why[1]);
        } catch (...) {
            failure = std::current_exception();
        }
        if (std::exception_ptr thrown = front_.finish(); thrown && !failure) failure = thrown;
        if (failure) std::rethrow_exception(failure);
        ok = frontOk && ok;
    } else {
        ok = start(0) && writePng(files[0], front, scratch_, helpers, kFrontThreads - 1, why[0]);
    }
    // Renamed only once both are whole, the display picture first: a script that waits for
    // front-N finds display-N there too. A front picture that cannot take its name takes the
    // display one's with it.
    if (ok) {
        unsigned committed = 0;
        while (committed < count && files[count - 1 - committed].commit(false)) ++committed;
        if (committed == count) {
            ++count_;
            return true;
        }
        why[0] = strerror(errno);
        for (unsigned i = 0; i < committed; ++i) unlink(paths[count - 1 - i].c_str());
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
    PngPicture picture{monitor.width, monitor.height, {}, [&](unsigned y, uint8_t *room) {
                           packColours(frame + size_t(y) * monitor.width, monitor.width, room);
                           return room;
                       }};
    std::string why;
    if (!writePngFile(hidden, picture, why)) { // its hidden name would say nothing to the user
        error = "cannot write a picture into the current folder: " + why;
        return false;
    }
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

bool CaptureFolder::writeScreen(const Playfield &screen, const Monitor &monitor, int dx, int dy, std::string &error) {
    ColourTable colours;
    buildColours(screen, colours);
    const PixelMode mode = pixelModeOf(screen.modes, screen.depth);
    const bool indexed = mode == PixelMode::Indexed || mode == PixelMode::HalfBrite;
    const unsigned pens = 1u << screen.depth;
    // The monitor picture is indexed too when its black can take a pen of its own: value 0,
    // the screen's pens from 1.
    const bool shift = indexed && pens < 256;
    Sources &from = sources_;
    from.screen = &screen;
    from.monitor = &monitor;
    from.placed = placeScreen(monitor, screen, dx, dy);
    from.front = indexed ? ByteForm{nullptr, 0} : ByteForm{&colours, 0};
    from.display = shift ? ByteForm{nullptr, 1} : ByteForm{&colours, 0};

    PngPicture &front = frontPicture_, &display = displayPicture_;
    front.width = screen.width;
    front.height = screen.height;
    front.palette.clear();
    if (indexed) front.palette.assign(colours.entry, colours.entry + pens);
    display.width = monitor.width;
    display.height = monitor.height;
    display.palette.clear();
    if (shift) {
        display.palette.push_back(0);
        display.palette.insert(display.palette.end(), colours.entry, colours.entry + pens);
    }
    if (!front.rows) {
        front.rows = [&from](unsigned y, uint8_t *room) {
            composeRowBytes(*from.screen, from.front, y, 0, from.screen->width, 1, room);
            return room;
        };
        // Its doubled rows and the margin's are the rows above them again.
        display.rows = [&from](unsigned y, uint8_t *room) -> const uint8_t * {
            if (y > 0 && from.placed.screenRow(y) == from.placed.screenRow(y - 1)) return nullptr;
            composeMonitorRow(*from.monitor, *from.screen, from.placed, from.display, y, room);
            return room;
        };
    }
    return write(front, display, error);
}

} // namespace host::display
