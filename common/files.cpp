#include "common/files.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {
namespace {

// Ours alone: a user's own ".notes.2024.1.tmp" in a capture folder is never taken for one.
constexpr char kSuffix[] = ".amihost.tmp";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;
constexpr size_t kNameKept = 200; // of the target's name in the temporary's, under NAME_MAX
constexpr long kHighestPid = 1L << 22;

std::atomic<int> g_injected[3];      // by Step: an errno to fail with once, or 0
std::atomic<unsigned> g_temporaries; // numbers the temporaries this process makes

// True, with errno set, when a failure of `step` was asked for.
bool injected(Step step) {
    const int error = g_injected[int(step)].exchange(0);
    if (error) errno = error;
    return error != 0;
}

// A run of decimal digits that ends right before `end` in `name`; where it starts, or npos.
size_t digitsBefore(const std::string &name, size_t end) {
    size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return start < end ? start : std::string::npos;
}

// The process that made the temporary `name` (".<target>.<pid>.<n>.amihost.tmp"), or 0 for any
// other name; `pidAt` is where its digits begin.
long makerOf(const std::string &name, size_t &pidAt) {
    if (name.size() <= kSuffixLength || name[0] != '.' ||
        name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix))
        return 0;
    const size_t number = digitsBefore(name, name.size() - kSuffixLength);
    if (number == std::string::npos || number < 2 || name[number - 1] != '.') return 0;
    const size_t pid = digitsBefore(name, number - 1);
    if (pid == std::string::npos || pid < 2 || name[pid - 1] != '.') return 0;
    pidAt = pid;
    return strtol(name.c_str() + pid, nullptr, 10);
}

// The start of the temporaries' names for the target `name`: ".<name>.".
std::string temporaryStem(const std::string &name) {
    std::string stem(1, '.');
    stem.append(name, 0, kNameKept);
    stem.push_back('.');
    return stem;
}

// Removes the temporaries in `folder` whose process has ended, of the target whose names begin
// with `stem` (".<target>."), or of any target when `stem` is empty.
void removeStale(const std::string &folder, const std::string &stem) {
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    while (const struct dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        size_t pidAt = 0;
        const long maker = makerOf(name, pidAt);
        if (maker <= 0 || maker > kHighestPid || maker == getpid()) continue;
        if (!stem.empty() && (pidAt != stem.size() || name.compare(0, stem.size(), stem))) continue;
        if (kill(pid_t(maker), 0) != 0 && errno == ESRCH) unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

} // namespace

// What is not a regular file is refused before it is opened: opening a device can act on it (a
// serial line's modem lines, a tape's rewind, a watchdog's timer). The open cannot block if the
// name is swapped for a FIFO in between, and the check after it sees the swap.
int openForReading(const char *path) {
    struct stat info;
    if (stat(path, &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    errno = 0;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Sized by fstat first, so that a whole file is read into one block; a file that grows meanwhile
// is read on to its end.
bool readToEnd(int fd, size_t maxBytes, std::vector<uint8_t> &out) {
    struct stat info;
    size_t expected = fstat(fd, &info) == 0 && info.st_size > 0 ? size_t(info.st_size) : 0;
    if (expected > maxBytes) {
        errno = EFBIG;
        return false;
    }
    std::vector<uint8_t> data(expected + 1); // one more: where the end shows
    size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            if (data.size() > maxBytes) {
                errno = EFBIG;
                return false;
            }
            data.resize(std::min(maxBytes + 1, data.size() * 2));
        }
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += size_t(n);
    }
    if (done > maxBytes) {
        errno = EFBIG;
        return false;
    }
    data.resize(done);
    out = std::move(data);
    return true;
}

Replacement::Replacement(Replacement &&other) noexcept
    : fd_(other.fd_), temporary_(std::move(other.temporary_)), target_(std::move(other.target_)) {
    other.fd_ = -1;
    other.temporary_.clear();
}

Replacement &Replacement::operator=(Replacement &&other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = other.fd_;
        temporary_ = std::move(other.temporary_);
        target_ = std::move(other.target_);
        other.fd_ = -1;
        other.temporary_.clear();
    }
    return *this;
}

bool Replacement::start(const std::string &target, bool clearStale) {
    abandon();
    std::string path = target;
    bool replacing = false;
    mode_t keptMode = 0;
    struct stat info;
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            errno = EEXIST;
            return false;
        }
        char *real = realpath(target.c_str(), nullptr);
        if (!real) return false;
        path = real;
        ::free(real);
        replacing = true;
        keptMode = info.st_mode & 0777;
    } else if (errno != ENOENT) {
        return false;
    } else if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // A link to nothing: whatever it names is not ours to make. A file that appeared since
        // the stat() is no link: it is replaced as a new target would be.
        errno = EEXIST;
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    if (name.empty()) {
        errno = EISDIR;
        return false;
    }
    // What a save of this name left behind when its process was killed goes first.
    if (clearStale) removeStale(folder, temporaryStem(name));
    const std::string stem = folder + temporaryStem(name) + std::to_string(getpid()) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem + std::to_string(g_temporaries++) + kSuffix;
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (replacing) fchmod(fd, keptMode);
        fd_ = fd;
        temporary_ = std::move(candidate);
        target_ = std::move(path);
        return true;
    }
    return false;
}

bool Replacement::write(const void *data, size_t length) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (injected(Step::Write)) return false;
    const char *p = static_cast<const char *>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        length -= size_t(n);
    }
    return true;
}

bool Replacement::commit(bool durable) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    bool ok = !(durable && (injected(Step::Flush) || fsync(fd_) != 0));
    int error = errno;
    if (::close(fd_) != 0 && ok) { // a file system may report a lost write only here
        ok = false;
        error = errno;
    }
    fd_ = -1;
    if (ok && (injected(Step::Rename) || rename(temporary_.c_str(), target_.c_str()) != 0)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary_.c_str());
        temporary_.clear();
        errno = error;
        return false;
    }
    temporary_.clear();
    if (durable) { // the rename itself is safe on the disk once the folder is
        const size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
        int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

void Replacement::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

void removeStaleTemporaries(const std::string &folder) { removeStale(folder, {}); }

void failNext(Step step, int error) { g_injected[int(step)] = error; }

} // namespace files
