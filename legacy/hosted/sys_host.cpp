// The core's services on the host: POSIX files (opened and replaced as the hosted platform does
// it, common/files.h), files served from memory, calloc memory.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "common/files.h"
#include "hosted_sys.h"
#include "sys.h"

namespace vellum::hosted {
namespace {

// A borrowed view. sys::open copies the pointer and size into the handle, so a file already open
// goes on reading these bytes after its name is withdrawn or served anew.
struct Served {
    const uint8_t *data;
    size_t size;
};

// `kind` tells which of the other fields count. A default-built one is a free slot, which is how
// handles are given back.
struct OpenFile {
    enum Kind { Free, Served, Read, Written } kind = Free;
    int fd = -1; // Read
    files::Replacement written;
    const uint8_t *data = nullptr; // Served
    size_t size = 0;
    size_t position = 0;
};

// `lock` guards every other field. It is not recursive, so the helpers that take a Services expect
// the caller to hold it and don't lock it themselves.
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

// Null for zero, negative, out-of-range and closed handles. The pointer is good only while the
// lock is held, since addFile may move the vector's storage.
OpenFile *fileOf(Services &s, int32_t handle) {
    if (handle <= 0 || size_t(handle) > s.files.size()) return nullptr;
    OpenFile &f = s.files[size_t(handle) - 1];
    return f.kind != OpenFile::Free ? &f : nullptr;
}

// The lowest free slot is used first: with 1, 2 and 3 open, closing 2 makes the next open return
// 2. A stale handle can therefore come to name another file.
int32_t addFile(Services &s, OpenFile &&file) {
    for (size_t i = 0; i < s.files.size(); ++i) {
        if (s.files[i].kind == OpenFile::Free) {
            s.files[i] = std::move(file);
            return int32_t(i + 1);
        }
    }
    s.files.push_back(std::move(file));
    return int32_t(s.files.size());
}

// Closes the file and frees its handle; a file being written and not committed goes with it.
void release(OpenFile &f) {
    if (f.fd >= 0) ::close(f.fd);
    f = OpenFile{};
}

// Consumes one unit of an injected-failure budget; false when this use is to fail.
bool spend(long &budget) {
    // A budget of 2 lets two uses pass (2, 1, 0), then refuses each one until it is set again.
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
    for (const OpenFile &f : s.files) n += f.kind != OpenFile::Free ? 1 : 0;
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
    OpenFile f;
    if (mode == ReadOnly) {
        auto it = s.served.find(name);
        if (it != s.served.end()) {
            f.kind = OpenFile::Served;
            f.data = it->second.data;
            f.size = it->second.size;
        } else if ((f.fd = files::openForReading(name)) >= 0) {
            f.kind = OpenFile::Read;
        }
    } else if (mode == Create && f.written.start(name)) {
        f.kind = OpenFile::Written;
    }
    // Nothing is registered until the open has worked; a kind still Free means it failed, or the
    // mode was unknown, and gives 0, which is no handle.
    return f.kind == OpenFile::Free ? 0 : hosted::addFile(s, std::move(f));
}

int32_t read(int32_t handle, void *buffer, uint32_t length) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    // The budget is tested last, so a call on a bad or write-only handle doesn't use up a read.
    if (!f || f->kind == OpenFile::Written || !hosted::spend(s.readsLeft)) return -1;
    // Keeps the count within the int32_t result; a longer request becomes a short read.
    if (length > 0x7FFFFFFFu) length = 0x7FFFFFFFu;
    if (f->kind == OpenFile::Served) {
        // `position` never passes `size`, so the subtraction can't wrap. With 10 bytes and
        // position 8, a read of 4 gives 2, and the next gives 0 for the end.
        const size_t n = std::min<size_t>(length, f->size - f->position);
        std::copy_n(f->data + f->position, n, static_cast<uint8_t *>(buffer));
        f->position += n;
        return int32_t(n);
    }
    ssize_t n;
    // A signal may interrupt the read before any byte arrives; that is retried, not reported as an
    // error.
    do n = ::read(f->fd, buffer, length);
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : int32_t(n);
}

int32_t write(int32_t handle, const void *buffer, uint32_t length) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    // An oversized length is refused, not cut as in read: success here means the whole buffer was
    // taken, and the writer's flush compares the result with the full length.
    if (!f || f->kind != OpenFile::Written || length > 0x7FFFFFFFu) return -1;
    return f->written.write(buffer, length) ? int32_t(length) : -1;
}

uint32_t size(int32_t handle) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    if (!f || f->kind == OpenFile::Written) return 0xFFFFFFFFu;
    // 0xFFFFFFFF is kept for failure, so larger sizes are reported as 0xFFFFFFFE.
    if (f->kind == OpenFile::Served) return f->size > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32_t(f->size);
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return 0xFFFFFFFFu;
    return st.st_size > 0xFFFFFFFE ? 0xFFFFFFFEu : uint32_t(st.st_size);
}

bool commit(int32_t handle) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    OpenFile *f = hosted::fileOf(s, handle);
    if (!f) return false;
    // Must come before release, which resets the record. The handle is closed on either result, so
    // the caller must not close it again.
    const bool committed = f->kind == OpenFile::Written && f->written.commit();
    hosted::release(*f);
    return committed;
}

void close(int32_t handle) {
    auto &s = services();
    std::lock_guard guard(s.lock);
    if (OpenFile *f = hosted::fileOf(s, handle)) hosted::release(*f);
}

void *alloc(uint32_t size) {
    {
        auto &s = services();
        std::lock_guard guard(s.lock);
        // A refused allocation returns before the block count changes. The lock covers the budget
        // alone; the count is atomic.
        if (!hosted::spend(s.allocationsLeft)) return nullptr;
    }
    // The zero fill matters: openWriter sets only the file and relies on the rest of the Writer
    // starting at zero. Size 0 still asks for one byte, so null means failure only.
    void *block = std::calloc(1, size ? size : 1);
    if (block) ++hosted::g_liveBlocks;
    return block;
}

void free(void *block) {
    // Null must not lower the count; the writer's first grow frees a buffer that is still null.
    if (!block) return;
    --hosted::g_liveBlocks;
    std::free(block);
}

} // namespace vellum::sys
