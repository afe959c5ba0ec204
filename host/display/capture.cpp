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

// A capture needs no flush to the disk: it only has to be whole if the process ends.
bool writePng(const std::string &path, const PngPicture &picture, std::string &error) {
    files::Replacement file;
    std::string why;
    bool ok = file.start(path) || (why = strerror(errno), false);
    ok = ok && writePng(file, picture, nullptr, 0, why);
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
    bool ok;
    if (count == 2) {
        // The two pictures are independent: the front one on a worker (its file too, and
        // helpers of its own), the display one here (and helpers).
        bool frontOk = false;
        const std::function<void()> writeFront = [&] {
            frontOk = start(0) && writePng(files[0], front, helpers + kDisplayParts - 1, kFrontParts - 1, why[0]);
        };
        front_.start(writeFront);
        ok = start(1) && writePng(files[1], display, helpers, kDisplayParts - 1, why[1]);
        front_.finish();
        ok = frontOk && ok;
    } else {
        ok = start(0) && writePng(files[0], front, helpers, kFrontParts - 1, why[0]);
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
    PngPicture picture{monitor.width, monitor.height, {}, [&](unsigned y, uint8_t *room) {
                           packColours(frame + size_t(y) * monitor.width, monitor.width, room);
                           return room;
                       }};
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

bool CaptureFolder::writeScreen(const Playfield &screen, const Monitor &monitor, int dx, int dy, std::string &error) {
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
    const RowBytes frontForm = indexed ? RowBytes::Pens : RowBytes::Rgb;
    front.rows = [&](unsigned y, uint8_t *room) {
        composeRowBytes(screen, frontTable, y, 0, screen.width, 1, frontForm, room);
        return room;
    };

    // The monitor picture is indexed too when its black can take a pen of its own: value 0,
    // the screen's pens from 1. Its doubled rows and the margin's are the rows above them
    // again.
    PngPicture display{monitor.width, monitor.height, {}, {}};
    ColourTable shifted;
    const bool shift = indexed && pens < 256;
    const ScreenPlace placed = placeScreen(monitor, screen, dx, dy);
    if (shift) {
        penValues(shifted, 1);
        display.palette.push_back(0);
        display.palette.insert(display.palette.end(), colours.entry, colours.entry + pens);
    }
    const ColourTable &displayTable = shift ? shifted : colours;
    const RowBytes displayForm = shift ? RowBytes::Pens : RowBytes::Rgb;
    display.rows = [&](unsigned y, uint8_t *room) -> const uint8_t * {
        if (y > 0 && placed.screenRow(y) == placed.screenRow(y - 1)) return nullptr;
        composeMonitorRow(monitor, screen, placed, displayTable, y, displayForm, room);
        return room;
    };
    return write(front, display, error);
}

} // namespace host::display
