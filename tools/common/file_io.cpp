#include "tools/common/file_io.h"

#include "common/files.h"
#include "legacy/core/state.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

std::string systemFault(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + strerror(errno);
}

} // namespace

// Opened as the hosted platform opens files: a FIFO or a device is refused at once, unopened.
std::string readFile(const std::string &path, std::vector<uint8_t> &out) {
    int fd = files::openForReading(path.c_str());
    if (fd < 0)
        return errno == EINVAL ? "cannot open " + path + ": not a regular file" : systemFault("cannot open", path);
    std::string fault;
    if (!files::readToEnd(fd, kMaxInputBytes, out))
        fault = errno == EFBIG ? path + ": larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB"
                               : systemFault("cannot read", path);
    ::close(fd);
    return fault;
}

// Replaced as the hosted platform replaces files: written beside it, flushed to the disk, then
// renamed over it; the old file's mode is kept, and a link is written through.
std::string writeFileReplacing(const std::string &path, std::span<const uint8_t> bytes) {
    if (path.empty()) return "cannot write a file of an empty name";
    files::Replacement file;
    if (!file.start(path)) {
        if (errno == EEXIST) return "cannot write " + path + ": not a regular file";
        return systemFault("cannot create a file beside", path);
    }
    if (!file.write(bytes.data(), bytes.size()) || !file.commit()) return systemFault("cannot write", path);
    return {};
}

void warnIfTooLargeToShow(std::string_view tool, const std::string &path, size_t bytes) {
    constexpr size_t kMost = vellum::core::kMaxImageBytes;
    if (bytes <= kMost) return;
    fprintf(stderr, "%.*s: warning: %s is %zu bytes; stillview and flipbook read files of up to %zu MiB (%zu bytes)\n",
            int(tool.size()), tool.data(), path.c_str(), bytes, kMost >> 20, kMost);
}

bool sameFile(const std::string &a, const std::string &b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace tools
