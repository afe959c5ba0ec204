// The library's global state: the last error, the open images, the open write handles.
//
// Plain zero-initialised globals (no constructors run in a freestanding image). The library is
// used from one thread at a time.
#ifndef VELLUM_CORE_STATE_H
#define VELLUM_CORE_STATE_H

#include <stddef.h>
#include <stdint.h>

namespace vellum::core {

// Largest FORM that OpenIFF reads (8 + its length) and that a writer buffers.
inline constexpr uint32_t kMaxImageBytes = 16u << 20;
inline constexpr uint32_t kMaxImages = 32;
inline constexpr uint32_t kMaxWriters = 8;
inline constexpr uint32_t kMaxWriteDepth = 16;

// The chunks that pictures and frames are read from, of one form, found in one walk: where
// each first lies (null: not before `broken` or the form's end), and the first chunk that does
// not fit the form (null: none). So a form that is read again, the first frame of an animation
// for every frame after it, costs no walk over its chunks again, however many it holds.
inline constexpr uint32_t kIndexedIds = 7;
struct FormIndex {
    const uint8_t *form; // its header; null: nothing indexed yet
    const uint8_t *header[kIndexedIds];
    const uint8_t *broken;
};

// A file read by OpenIFF: its bytes from the outer "FORM" on.
struct Image {
    uint8_t *base; // null: the slot is free
    uint32_t size; // bytes held: 8 + L, + 1 when L is odd
    // The last position handed out by FindChunk(form, 0) and the end of its parent, so that
    // walking the frames one by one does not search from the start each time.
    const uint8_t *knownPosition;
    const uint8_t *knownParentEnd;
    // The outer form (a picture) and the first form inside it (an animation's first frame).
    FormIndex outer, first;
};

// A file being written chunk by chunk. Its bytes are buffered until the outermost chunk is
// closed (lengths are patched in place: the services have no seek); the file replaces its name
// when the writer is finished.
struct Writer {
    int32_t file; // 0: not yet created (SaveBitMap creates it at the end)
    uint8_t *buffer;
    uint32_t used;
    uint32_t capacity;
    uint32_t depth;                 // chunks open
    uint32_t start[kMaxWriteDepth]; // offset of each open chunk's header in the buffer
    uint32_t id[kMaxWriteDepth];    // and its identifier
    int32_t failure;                // first write failure; every later step reports it
    uint32_t flushed;               // bytes written out to the file so far
};

extern int32_t g_lastError;
extern Image g_images[kMaxImages];
extern Writer *g_writers[kMaxWriters];

// Records `code` as the last error and returns it.
inline int32_t fail(int32_t code) {
    g_lastError = code;
    return code;
}

// Records `code` and returns false, for the routines that answer with a truth value.
inline bool refuse(int32_t code) {
    g_lastError = code;
    return false;
}

// The same for the routines that answer with an address or a count.
inline decltype(nullptr) refuseNull(int32_t code) {
    g_lastError = code;
    return nullptr;
}
inline int32_t refuseZero(int32_t code) {
    g_lastError = code;
    return 0;
}

// The open image that holds `p`, or null.
Image *imageHolding(const void *p);

} // namespace vellum::core

#endif
