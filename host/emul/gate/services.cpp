/*
 * Carries out the file, memory and column requests that 68k code makes through traps. serve()
 * picks the method by trap number, and arena ranges are checked before they are used as host
 * pointers. An answer takes one of two forms: ok() hands a d0 value back to the 68k code, even for
 * a plain failure such as a missing file, while bad() marks a fault. Open files and allocated
 * blocks stay in the object between traps, until they are released or the destructor runs.
 */
#include "host/emul/gate/services.h"

#include "common/files.h"
#include "host/exec/arena.h"
#include "vellum/traps.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::emul {
namespace {

constexpr uint32_t kOpenReadOnly = 0; // the modes of vellum::sys::open
constexpr uint32_t kOpenCreate = 1;
// The d0 of a failed transfer, size or commit. open and alloc report failure as 0 instead.
constexpr uint32_t kFailed = 0xFFFFFFFF;

ServiceResult ok(uint32_t d0, MemoryRange written = {}) { return ServiceResult{d0, nullptr, 0, written}; }

// A column's items, one loop for each width and for XOR or not. Byte by byte all the same, so
// that a column over itself or over its items comes out as a plain loop's.
template <uint32_t Width, bool Xor>
void storeColumn(uint8_t *d, uint32_t stride, const uint8_t *s, uint32_t step, uint32_t count) {
    // With width 2, step 2 and stride 2, and d one byte past s, each byte stored is the next one
    // read, so the first byte spreads along the column. Loading whole items would change that
    // result.
    for (uint32_t i = 0; i < count; ++i, d += stride, s += step)
        for (uint32_t k = 0; k < Width; ++k) d[k] = Xor ? uint8_t(d[k] ^ s[k]) : s[k];
}

// One item into a row (rows may overlap when the stride is less than the width: one item after
// the other, as the loop above stores them).
template <uint32_t Width, bool Xor>
inline void storeItem(uint8_t *d, const uint8_t *item) {
    uint8_t bytes[Width];
    memcpy(bytes, item, Width);
    if constexpr (Xor) {
        uint8_t old[Width];
        // Read afresh for each item: with a stride of 0, each XOR must see what the one before it
        // stored.
        memcpy(old, d, Width);
        for (uint32_t k = 0; k < Width; ++k) bytes[k] = uint8_t(bytes[k] ^ old[k]);
    }
    memcpy(d, bytes, Width);
}

// The same where the items lie outside the column's span, the usual case: the items are read
// ahead of the stores (eight at a time, or the one item of a fill), so that no load waits on the
// store before it.
template <uint32_t Width, bool Xor>
void storeColumnApart(uint8_t *d, uint32_t stride, const uint8_t *s, uint32_t step, uint32_t count) {
    uint32_t i = 0;
    // A fill: one item serves every row, and a single copy of it is enough because no row overlaps
    // it.
    if (step == 0) {
        uint8_t item[Width];
        memcpy(item, s, Width);
        for (; i < count; ++i, d += stride) storeItem<Width, Xor>(d, item);
        return;
    }
    constexpr uint32_t kAhead = 8;
    // The items are contiguous here, since a step that is not 0 equals Width. 19 items go as two
    // batches of eight, then three singly in the last loop.
    for (; i + kAhead <= count; i += kAhead, s += kAhead * Width) {
        uint8_t items[kAhead * Width];
        memcpy(items, s, sizeof items);
        for (uint32_t j = 0; j < kAhead; ++j, d += stride) storeItem<Width, Xor>(d, items + j * Width);
    }
    for (; i < count; ++i, d += stride, s += Width) storeItem<Width, Xor>(d, s);
}
// Used before a service has stored anything, hence the empty written range.
ServiceResult bad(const char *what, uint32_t address) { return ServiceResult{0, what, address, {}}; }

} // namespace

Services::~Services() {
    // Only descriptors opened for reading need closing by hand; a file being written goes when
    // files_ destroys its entry.
    for (OpenFile &file : files_)
        if (file.fd >= 0) ::close(file.fd);
    for (uint32_t block : blocks_) arena::free(arena::pointer(block));
}

// Holds while OPEN and COMMIT remain the lowest and highest service numbers.
bool Services::isService(unsigned trap) { return trap >= VELLUM_TRAP_OPEN && trap <= VELLUM_TRAP_COMMIT; }

ServiceResult Services::serve(unsigned trap, const ServiceArgs &args) {
    // d1 is the handle, except that open takes its mode there and fill its byte; d0 carries
    // lengths and sizes. The copy goes from a1 to a0.
    switch (trap) {
    case VELLUM_TRAP_OPEN: return open(args.a0, args.d1);
    case VELLUM_TRAP_READ: return transfer(false, args.d1, args.a0, args.d0);
    case VELLUM_TRAP_WRITE: return transfer(true, args.d1, args.a0, args.d0);
    case VELLUM_TRAP_SIZE: return size(args.d1);
    case VELLUM_TRAP_CLOSE: return close(args.d1);
    case VELLUM_TRAP_ALLOC: return alloc(args.d0);
    case VELLUM_TRAP_FREE: return free(args.a0);
    case VELLUM_TRAP_COPY: return copy(args.a0, args.a1, args.d0);
    case VELLUM_TRAP_FILL: return fill(args.a0, args.d1, args.d0);
    case VELLUM_TRAP_COLUMN_COPY:
    case VELLUM_TRAP_COLUMN_FILL: {
        ServiceResult result;
        serveColumn(trap == VELLUM_TRAP_COLUMN_FILL, args, result);
        return result;
    }
    case VELLUM_TRAP_COMMIT: return commit(args.d1);
    default: return bad("not a service", 0);
    }
}

unsigned Services::openFiles() const {
    unsigned count = 0;
    // files_ keeps closed slots for reuse, so its size is not the count.
    for (const OpenFile &file : files_) count += file.open();
    return count;
}

Services::OpenFile *Services::fileAt(uint32_t handle) {
    // Handle 0 must be refused before the subtraction, which would wrap. The pointer returned
    // lasts only until open() grows files_.
    if (handle == 0 || handle > files_.size() || !files_[handle - 1].open()) return nullptr;
    return &files_[handle - 1];
}

ServiceResult Services::open(uint32_t name, uint32_t mode) {
    if (!arena::contains(name, 1)) return bad("file name outside the arena", name);
    const char *text = static_cast<const char *>(arena::pointer(name));
    // The search stops at the arena's end, so an unterminated name becomes a fault and not a read
    // beyond it.
    if (!memchr(text, 0, arena::kEnd - name)) return bad("file name not ended within the arena", name);
    OpenFile file;
    if (mode == kOpenReadOnly) file.fd = files::openForReading(text);
    else if (mode == kOpenCreate) file.written.start(text);
    // An unknown mode ends here too, with nothing opened and handle 0.
    if (!file.open()) return ok(0);
    // The lowest free slot is taken first, so handle values come back: with 1 to 3 open, closing 2
    // makes the next open return 2.
    for (size_t i = 0; i < files_.size(); ++i)
        if (!files_[i].open()) {
            files_[i] = std::move(file);
            return ok(uint32_t(i + 1));
        }
    files_.push_back(std::move(file));
    return ok(uint32_t(files_.size()));
}

ServiceResult Services::transfer(bool write, uint32_t handle, uint32_t buffer, uint32_t length) {
    if (!arena::contains(buffer, length))
        return bad(write ? "write from memory outside the arena" : "read into memory outside the arena", buffer);
    OpenFile *file = fileAt(handle);
    uint8_t *p = static_cast<uint8_t *>(arena::pointer(buffer));
    // d0 is the full length or kFailed, never a partial count.
    if (write) return ok(file && file->written.write(p, length) ? length : kFailed);
    if (!file || file->fd < 0) return ok(kFailed);
    uint32_t done = 0;
    // read() may deliver less than asked, so it is repeated until the length is met or the file
    // ends. Asking for 100 bytes with 60 left gives d0 = 60 and a written range of 60.
    while (done < length) {
        ssize_t n = ::read(file->fd, p + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ok(kFailed, {buffer, length}); // all that was asked for: it may have stored some
        if (n == 0) break;
        done += uint32_t(n);
    }
    return ok(done, {buffer, done});
}

ServiceResult Services::size(uint32_t handle) {
    OpenFile *file = fileAt(handle);
    struct stat info;
    // Sizes from 0xFFFFFFFF up fail, so a reported size fits d0 and cannot be mistaken for
    // kFailed. A file being written has no descriptor and fails as well.
    if (!file || file->fd < 0 || fstat(file->fd, &info) != 0 || info.st_size < 0 || uint64_t(info.st_size) >= kFailed)
        return ok(kFailed);
    return ok(uint32_t(info.st_size));
}

void Services::release(OpenFile &file) {
    // Assigning over the plain int would leak the descriptor, so it is closed first; the reset
    // then frees the slot for open().
    if (file.fd >= 0) ::close(file.fd);
    file = OpenFile{}; // a file being written and not committed goes with it
}

ServiceResult Services::close(uint32_t handle) {
    // An unknown or already closed handle is ignored, and d0 is 0 either way.
    if (OpenFile *file = fileAt(handle)) release(*file);
    return ok(0);
}

// The handle is closed whatever it is; only a file being written can be committed.
ServiceResult Services::commit(uint32_t handle) {
    OpenFile *file = fileAt(handle);
    if (!file) return ok(kFailed);
    // Must come before release(), which discards whatever is not committed.
    const bool committed = file->written.started() && file->written.commit();
    release(*file);
    return ok(committed ? 0 : kFailed);
}

ServiceResult Services::alloc(uint32_t size) {
    void *block = size ? arena::alloc(size) : nullptr;
    if (!block) return ok(0);
    const uint32_t address = arena::address(block);
    // Recorded so that free() can recognise the block and the destructor can return it.
    blocks_.insert(address);
    return ok(address, {address, uint32_t(arena::blockSize(size))}); // all that alloc zero-filled
}

ServiceResult Services::free(uint32_t block) {
    if (block == 0) return ok(0);
    // A second free, or an address inside a block, is not in the set and faults before the arena's
    // allocator sees it.
    if (!blocks_.erase(block)) return bad("free of a block that the library was not given", block);
    arena::free(arena::pointer(block));
    return ok(0);
}

ServiceResult Services::copy(uint32_t to, uint32_t from, uint32_t size) {
    if (!arena::contains(to, size)) return bad("copy to memory outside the arena", to);
    if (!arena::contains(from, size)) return bad("copy from memory outside the arena", from);
    // memmove, because the two ranges may overlap.
    memmove(arena::pointer(to), arena::pointer(from), size);
    return ok(0, {to, size});
}

ServiceResult Services::fill(uint32_t to, uint32_t byte, uint32_t size) {
    if (!arena::contains(to, size)) return bad("fill of memory outside the arena", to);
    memset(arena::pointer(to), int(byte & 0xFF), size);
    return ok(0, {to, size});
}

// The whole strided span, from the first row's first byte to the last row's last, must lie in
// the arena, and so must the items.
void Services::column(bool fill, uint32_t to, uint32_t stride, uint32_t from, uint32_t count, uint32_t mode,
                      ServiceResult &out) {
    // Clearing the XOR bit must leave the bare width; any other bit set in `mode` fails the width
    // check below.
    const uint32_t width = mode & ~uint32_t(VELLUM_COLUMN_XOR);
    const bool xorInto = (mode & VELLUM_COLUMN_XOR) != 0;
    out = ServiceResult{};
    if (width != 1 && width != 2 && width != 4) {
        out = bad("column of items that are not 1, 2 or 4 bytes", to);
        return;
    }
    // Has to precede the span, where count - 1 would wrap. The addresses go unchecked, as nothing
    // is touched.
    if (count == 0) return;
    // Worked out in 64 bits so that large counts and strides cannot wrap past the check. Three
    // rows of width 2 at stride 40 span 2 * 40 + 2 = 82 bytes.
    const uint64_t span = uint64_t(count - 1) * stride + width;
    if (!arena::contains(to, span)) {
        out = bad("column store to memory outside the arena", to);
        return;
    }
    const uint64_t items = fill ? width : uint64_t(count) * width;
    if (!arena::contains(from, items)) {
        out = bad("column store from memory outside the arena", from);
        return;
    }
    uint8_t *d = static_cast<uint8_t *>(arena::pointer(to));
    const uint8_t *s = static_cast<const uint8_t *>(arena::pointer(from));
    const uint32_t step = fill ? 0 : width;
    // Ranges that merely touch count as apart. The whole span is compared, so items lying in the
    // gaps between rows take the byte-by-byte loop.
    const bool apart = uint64_t(from) + items <= to || uint64_t(to) + span <= from;
    // The key is the width, plus 8 for XOR, plus 16 for apart: a 2-byte XOR column apart from its
    // items is 2 + 8 + 16 = 26. The default is 28, the one combination left.
    switch (width | (xorInto ? 8 : 0) | (apart ? 16 : 0)) {
    case 1: storeColumn<1, false>(d, stride, s, step, count); break;
    case 2: storeColumn<2, false>(d, stride, s, step, count); break;
    case 4: storeColumn<4, false>(d, stride, s, step, count); break;
    case 9: storeColumn<1, true>(d, stride, s, step, count); break;
    case 10: storeColumn<2, true>(d, stride, s, step, count); break;
    case 12: storeColumn<4, true>(d, stride, s, step, count); break;
    case 17: storeColumnApart<1, false>(d, stride, s, step, count); break;
    case 18: storeColumnApart<2, false>(d, stride, s, step, count); break;
    case 20: storeColumnApart<4, false>(d, stride, s, step, count); break;
    case 25: storeColumnApart<1, true>(d, stride, s, step, count); break;
    case 26: storeColumnApart<2, true>(d, stride, s, step, count); break;
    default: storeColumnApart<4, true>(d, stride, s, step, count); break;
    }
    // Covers the gaps between rows too, though their bytes were not changed.
    out.written = MemoryRange{to, uint32_t(span)};
}

} // namespace host::emul
