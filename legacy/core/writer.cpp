// The write side: OpenIFF(name, 1) handles, PushChunk, WriteChunkBytes, PopChunk.
//
// IFF rules kept: the outermost chunk is a FORM, LIST or CAT; a plain chunk sits inside a FORM
// or PROP and holds bytes only; LIST holds groups and PROPs, CAT holds groups; identifiers are
// four printable characters not starting with a space (a LIST's or CAT's type may be four
// spaces). Lengths are patched when a chunk is popped, and an odd one gets its pad byte. The
// file is a new one beside its name until the writer is finished: only then does it replace an
// older file of that name, whole; any failure before leaves the older file as it was.
#include "writer.h"

#include "bytes.h"
#include "errors.h"
#include "sys.h"
#include "vellum_core.h"

namespace vellum::core {
namespace {

constexpr uint32_t kBlankType = makeId(' ', ' ', ' ', ' ');

bool validId(uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint32_t c = (id >> shift) & 0xFF;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return (id >> 24) != ' ';
}

// May a chunk `id` open inside `parent` (0: at the top)?
bool allowedIn(uint32_t parent, uint32_t id) {
    const bool group = id == kIdForm || id == kIdList || id == kIdCat;
    if (parent == 0) return group;
    if (parent == kIdForm || parent == kIdProp) return id != kIdProp;
    if (parent == kIdList) return group || id == kIdProp;
    if (parent == kIdCat) return group;
    return false; // a plain chunk holds no chunks
}

bool grow(Writer &w, uint32_t more) {
    const uint64_t need = uint64_t(w.used) + more;
    if (need <= w.capacity) return true;
    if (need > kMaxImageBytes) return refuse(kIffTooBig);
    uint64_t capacity = w.capacity ? uint64_t(w.capacity) * 2 : 4096;
    if (capacity < need) capacity = need;
    if (capacity > kMaxImageBytes) capacity = kMaxImageBytes;
    uint8_t *buffer = static_cast<uint8_t *>(sys::alloc(uint32_t(capacity)));
    if (!buffer) return refuse(kIffNoMemory);
    copyBytes(buffer, w.buffer, w.used);
    sys::free(w.buffer);
    w.buffer = buffer;
    w.capacity = uint32_t(capacity);
    return true;
}

bool append(Writer &w, const uint8_t *data, uint32_t length) {
    if (!grow(w, length)) return false;
    copyBytes(w.buffer + w.used, data, length);
    w.used += length;
    return true;
}

bool appendWord(Writer &w, uint32_t value) {
    uint8_t bytes[4];
    writeBe32(bytes, value);
    return append(w, bytes, 4);
}

// Writes out what is buffered, once no chunk is open (a writer without a file keeps it).
bool flush(Writer &w) {
    if (w.file == 0 || w.used == 0) return true;
    if (sys::write(w.file, w.buffer, w.used) != int32_t(w.used)) return refuse(kIffWriteError);
    w.flushed += w.used;
    w.used = 0;
    return true;
}

int32_t failWith(Writer &w, int32_t code) {
    if (w.failure == 0) w.failure = code;
    return fail(code);
}

void release(Writer *w) {
    for (Writer *&slot : g_writers)
        if (slot == w) slot = nullptr;
    if (w->file) sys::close(w->file);
    sys::free(w->buffer);
    sys::free(w);
}

} // namespace

Writer *openWriter(const char *name) {
    // A handle takes one of the caller's slots; a save's own writer (no name) takes none, so that
    // a save works however many handles are open.
    Writer **slot = nullptr;
    for (Writer *&s : g_writers)
        if (!s && !slot) slot = &s;
    if (name && !slot) return refuseNull(kIffTooMany);
    Writer *w = static_cast<Writer *>(sys::alloc(sizeof(Writer)));
    if (!w) return refuseNull(kIffNoMemory);
    if (name) {
        w->file = sys::open(name, sys::Create);
        if (w->file <= 0) {
            sys::free(w);
            return refuseNull(kIffNoFile);
        }
    }
    if (name) *slot = w;
    return w;
}

Writer *findWriter(const void *handle) {
    if (!handle) return nullptr;
    for (Writer *w : g_writers)
        if (w == handle) return w;
    return nullptr;
}

int32_t pushChunk(Writer &w, uint32_t type, uint32_t id) {
    if (w.failure) return fail(w.failure);
    const bool group = isGroupId(id);
    // A LIST or CAT may leave its type blank: four spaces.
    const bool blankAllowed = (id == kIdList || id == kIdCat) && type == kBlankType;
    if (!validId(id) || (group ? !(validId(type) || blankAllowed) : type != 0)) return fail(kIffBadArgument);
    if (w.depth == kMaxWriteDepth || !allowedIn(w.depth ? w.id[w.depth - 1] : 0, id)) return fail(kIffNesting);
    const uint32_t start = w.used;
    if (!appendWord(w, id) || !appendWord(w, 0) || (group && !appendWord(w, type))) return failWith(w, g_lastError);
    w.start[w.depth] = start;
    w.id[w.depth] = id;
    ++w.depth;
    return kIffOk;
}

int32_t writeBytes(Writer &w, const void *data, uint32_t length) {
    if (w.failure) return fail(w.failure);
    if (w.depth == 0 || isGroupId(w.id[w.depth - 1])) return fail(kIffNesting);
    if (length == 0) return kIffOk;
    if (!data) return fail(kIffBadArgument);
    if (!append(w, static_cast<const uint8_t *>(data), length)) return failWith(w, g_lastError);
    return kIffOk;
}

int32_t popChunk(Writer &w) {
    if (w.failure) return fail(w.failure);
    if (w.depth == 0) return fail(kIffNesting);
    const uint32_t start = w.start[--w.depth];
    const uint32_t length = w.used - start - 8;
    writeBe32(w.buffer + start + 4, length);
    const uint8_t pad = 0;
    if ((length & 1) && !append(w, &pad, 1)) return failWith(w, g_lastError);
    if (w.depth == 0 && !flush(w)) return failWith(w, g_lastError);
    return kIffOk;
}

int32_t finishWriter(Writer *w, const char *name) {
    int32_t result = w->failure;
    while (result == kIffOk && w->depth > 0) result = popChunk(*w);
    // A handle that took no chunk would leave an empty file, no IFF file at all, in place of an
    // older one: it goes as a failed one does, the older file as it was and the new one removed.
    if (result == kIffOk && w->file != 0 && w->flushed == 0 && w->used == 0) {
        release(w);
        return kIffOk;
    }
    if (result == kIffOk && w->file == 0) {
        w->file = name ? sys::open(name, sys::Create) : 0;
        if (w->file <= 0) {
            w->file = 0;
            result = fail(kIffNoFile);
        }
    }
    if (result == kIffOk && !flush(*w)) result = kIffWriteError;
    if (result == kIffOk) {
        if (!sys::commit(w->file)) result = kIffWriteError;
        w->file = 0; // committed or not, the handle is closed
    }
    release(w);
    return result ? fail(result) : kIffOk;
}

void abandonWriter(Writer *w) { release(w); }

} // namespace vellum::core

namespace vellum {

using namespace core;

int32_t PushChunk(void *iff, uint32_t type, uint32_t id) {
    Writer *w = findWriter(iff);
    return w ? pushChunk(*w, type, id) : fail(kIffBadHandle);
}

int32_t PopChunk(void *iff) {
    Writer *w = findWriter(iff);
    return w ? popChunk(*w) : fail(kIffBadHandle);
}

int32_t WriteChunkBytes(void *iff, const void *buffer, int32_t length) {
    Writer *w = findWriter(iff);
    if (!w) return -fail(kIffBadHandle);
    if (length < 0) return -fail(kIffBadArgument);
    const int32_t result = writeBytes(*w, buffer, uint32_t(length));
    return result ? -result : length;
}

} // namespace vellum
