// The memory routines that gcc emits calls to; the library has no C library.
//
// Blocks of some size go to the host (traps.h: copy, fill), which does them natively: in the
// emulator every 68k store is expensive, a trap costs about as much as two. Short ones stay
// here. Built without loop-pattern recognition, which would turn these loops into calls of
// themselves.
#include "legacy/m68k/inline_services.h"

#include <stddef.h>
#include <stdint.h>

#define VELLUM_PLAIN_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))

namespace {

constexpr size_t kNativeFrom = 8; // bytes from which the host does the work

} // namespace

extern "C" {

VELLUM_PLAIN_LOOPS void *memcpy(void *dest, const void *src, size_t n) {
    if (n >= kNativeFrom) {
        vellum::m68k::hostCopy(dest, src, n);
        return dest;
    }
    uint8_t *d = static_cast<uint8_t *>(dest);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    while (n--) *d++ = *s++;
    return dest;
}

VELLUM_PLAIN_LOOPS void *memmove(void *dest, const void *src, size_t n) {
    if (n >= kNativeFrom) {
        vellum::m68k::hostCopy(dest, src, n); // the host's copy allows overlap
        return dest;
    }
    uint8_t *d = static_cast<uint8_t *>(dest);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    if (d <= s) {
        while (n--) *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n--) *--d = *--s;
    }
    return dest;
}

VELLUM_PLAIN_LOOPS void *memset(void *dest, int value, size_t n) {
    if (n >= kNativeFrom) {
        vellum::m68k::hostFill(dest, value, n);
        return dest;
    }
    uint8_t *d = static_cast<uint8_t *>(dest);
    while (n--) *d++ = uint8_t(value);
    return dest;
}

VELLUM_PLAIN_LOOPS int memcmp(const void *a, const void *b, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(a);
    const uint8_t *q = static_cast<const uint8_t *>(b);
    for (; n; --n, ++p, ++q)
        if (*p != *q) return *p < *q ? -1 : 1;
    return 0;
}

} // extern "C"
