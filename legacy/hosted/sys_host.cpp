// The core's services on the host: POSIX files, files served from memory, calloc memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "hosted_sys.h"
#include "sys.h"

namespace vellum::hosted {
namespace {

struct Served {
    const uint8_t *data;
    size_t size;
};

struct OpenFile {
    bool inUse = false;
    int fd = -1;                  // a POSIX file, or -1 for a served one
    const uint8_t *data = nullptr; // served bytes
    size_t size = 0;
    size_t position = 0;
};

struct Services {
    std::mutex lock;
    std::map<std::string, Served> served;
    std::vector<OpenFile> files; // handle h is files[h - 1]
    long allocationsLeft = -1;
    long readsLeft = -1;
};

Services &services() {
    static Services s;
    return s;
}

std::atomic<size_t> g_liveBlocks{0};

OpenFile *fileOf(Services &s, int32_t handle) {
    if (handle <= 0 || size_t(handle) > s.files.size()) return nullptr;
    OpenFile &f = s.files[size_t(handle) - 1];
    return f.inUse ? &f : nullptr;
}

int32_t addFile(Services &s, const OpenFile &file) {
    for (size_t i = 0; i < s.files.size(); ++i) {
        if (!s.files[i].inUse) {
            s.files[i] = file;
            return int32_t(i + 1);
        }
    }
    s.files.push_back(file);
    return int32_t(s.files.size());
}

// Consumes one unit of an injected-failure budget; false when this use is to fail.
bool spend(long &budget) {
    if (budget < 0) return true;
    if (budget == 0) return false;
    --budget;
    return true;
}

} // namespace

void serveFile(const std::string &name, const void *data, size_t size) {
    Services &s = services();
    std::lock_guard guard(s.lock);
    s.served[name] = Served{static_cast<const uint8_t *>(data), size};
}

void withdrawFile(const std::string &name) {
    Services &s = services();
    std::lock_guard guard(s.lock);
    s.served.erase(name);
}

void withdrawAllFiles() {
    Services &s = services();
    std::lock_guard guard(s.lock);
    s.served.clear();
}

size_t liveBlocks() { return g_liveBlocks.load(); }

void failAllocationsAfter(long n) {
    Services &s = services();
    std::lock_guard guard(s.lock);
    s.allocationsLeft = n;
}

void failReadsAfter(long n) {
    Services &s = services();
    std::lock_guard guard(s.lock);
    s.readsLeft = n;
}

size_t openFiles() {
    Services &s = services();
    std::lock_guard guard(s.lock);
    size_t n = 0;
    for (const OpenFile &f : s.files) n += f.inUse ? 1 : 0;
    return n;
}

} // namespace vellum::hosted

namespace vellum::sys {

using hosted::OpenFile;
using hosted::services;

int32_t open(const char *name, int32_t mode) {
    if (!name) return 0;
    auto &s = services();
    std::lock_guard guard(s.lock);
    if (mode == ReadOnly) {
        auto it = s.served.find(name);
        if (it != s.served.end()) {
            OpenFile f;
            f.inUse = true;
            f.data = it->second.data;
            f.size = it->second.size;
            return hosted::addFile(s, f);
        }
    }
    int fd = mode == ReadOnly ? ::open(name, O_RDONLY | O_CLOEXEC)
             : mode == Create ? ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                              : -1;
    if (fd < 0) return 0;
    OpenFile f;
    f.inUse = true;
    f.fd = fd;
    return hosted::addFile(s, f);
}

int32_t read(int32_t handle, void *buffer, uint32_t length) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    if (!f || !hosted::spend(s.readsLeft)) return -1;
    if (length > 0x7FFFFFFFu) length = 0x7FFFFFFFu;
    if (f->fd < 0) {
        const size_t n = std::min<size_t>(length, f->size - f->position);
        std::copy_n(f->data + f->position, n, static_cast<uint8_t *>(buffer));
        f->position += n;
        return int32_t(n);
    }
    ssize_t n;
    do n = ::read(f->fd, buffer, length);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : int32_t(n);
}

int32_t write(int32_t handle, const void *buffer, uint32_t length) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    if (!f || f->fd < 0 || length > 0x7FFFFFFFu) return -1;
    const uint8_t *p = static_cast<const uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(f->fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += uint32_t(n);
    }
    return int32_t(done);
}

uint32_t size(int32_t handle) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    if (!f) return 0xFFFFFFFFu;
    if (f->fd < 0) return f->size > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32_t(f->size);
    struct stat st;
    if (::fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0xFFFFFFFFu;
    return st.st_size > 0xFFFFFFFE ? 0xFFFFFFFEu : uint32_t(st.st_size);
}

void close(int32_t handle) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    if (!f) return;
    if (f->fd >= 0) ::close(f->fd);
    *f = OpenFile{};
}

void *alloc(uint32_t size) {
    {
        auto &s = services();
        std::lock_guard guard(s.lock);
        if (!hosted::spend(s.allocationsLeft)) return nullptr;
    }
    void *block = std::calloc(1, size ? size : 1);
    if (block) ++hosted::g_liveBlocks;
    return block;
}

void free(void *block) {
    if (!block) return;
    --hosted::g_liveBlocks;
    std::free(block);
}

} // namespace vellum::sys
