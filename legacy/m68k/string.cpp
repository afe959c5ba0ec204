// The memory routines that gcc emits calls to; the library has no C library.
//
// Built without loop-pattern recognition, which would turn these loops into calls of
// themselves. Longwords where source and destination allow it: the 68020 does unaligned
// longword accesses, but each instruction counts in the emulator, so fewer are better.
#include <stddef.h>
#include <stdint.h>

#define VELLUM_PLAIN_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))

// A longword that may alias anything and sits at any even address.
typedef uint32_t __attribute__((may_alias, aligned(2))) Long;

extern "C" {

VELLUM_PLAIN_LOOPS void *memcpy(void *dest, const void *src, size_t n) {
    uint8_t *d = static_cast<uint8_t *>(dest);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    if (((uintptr_t(d) ^ uintptr_t(s)) & 1) == 0) {
        if (n && (uintptr_t(d) & 1)) {
            *d++ = *s++;
            --n;
        }
        for (; n >= 16; n -= 16, d += 16, s += 16) {
            reinterpret_cast<Long *>(d)[0] = reinterpret_cast<const Long *>(s)[0];
            reinterpret_cast<Long *>(d)[1] = reinterpret_cast<const Long *>(s)[1];
            reinterpret_cast<Long *>(d)[2] = reinterpret_cast<const Long *>(s)[2];
            reinterpret_cast<Long *>(d)[3] = reinterpret_cast<const Long *>(s)[3];
        }
        for (; n >= 4; n -= 4, d += 4, s += 4)
            *reinterpret_cast<Long *>(d) = *reinterpret_cast<const Long *>(s);
    }
    while (n--) *d++ = *s++;
    return dest;
}

VELLUM_PLAIN_LOOPS void *memmove(void *dest, const void *src, size_t n) {
    uint8_t *d = static_cast<uint8_t *>(dest);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    if (d <= s || d >= s + n) return memcpy(dest, src, n);
    d += n;
    s += n;
    while (n--) *--d = *--s;
    return dest;
}

VELLUM_PLAIN_LOOPS void *memset(void *dest, int value, size_t n) {
    uint8_t *d = static_cast<uint8_t *>(dest);
    uint8_t byte = uint8_t(value);
    if (n && (uintptr_t(d) & 1)) {
        *d++ = byte;
        --n;
    }
    uint32_t fill = byte * 0x01010101u;
    for (; n >= 16; n -= 16, d += 16) {
        reinterpret_cast<Long *>(d)[0] = fill;
        reinterpret_cast<Long *>(d)[1] = fill;
        reinterpret_cast<Long *>(d)[2] = fill;
        reinterpret_cast<Long *>(d)[3] = fill;
    }
    for (; n >= 4; n -= 4, d += 4) *reinterpret_cast<Long *>(d) = fill;
    while (n--) *d++ = byte;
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
