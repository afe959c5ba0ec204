// The core's bulk stores in the host build (sys.h): plain loops and the C library, inline so that the
// compiler fits them to each call's item width.
#ifndef VELLUM_HOSTED_BULK_STORES_H
#define VELLUM_HOSTED_BULK_STORES_H

#include <stdint.h>

namespace vellum::sys {

// Item i from items + i * step.
inline void storeColumn(uint8_t *to, uint32_t stride, const uint8_t *items, uint32_t step, uint32_t count,
                        uint32_t width, bool xorInto) {
    for (uint32_t i = 0; i < count; ++i, to += stride, items += step)
        for (uint32_t k = 0; k < width; ++k) to[k] = xorInto ? uint8_t(to[k] ^ items[k]) : items[k];
}

inline void copyColumn(uint8_t *to, uint32_t stride, const uint8_t *items, uint32_t count, uint32_t width,
                       bool xorInto) {
    storeColumn(to, stride, items, width, count, width, xorInto);
}

inline void fillColumn(uint8_t *to, uint32_t stride, const uint8_t *item, uint32_t count, uint32_t width,
                       bool xorInto) {
    storeColumn(to, stride, item, 0, count, width, xorInto);
}

inline void copyBlock(void *to, const void *from, uint32_t n) { __builtin_memmove(to, from, n); }
inline void fillBlock(void *to, uint8_t value, uint32_t n) { __builtin_memset(to, value, n); }

// No row loop of its own: the core's checked loop does the rows, its longer runs by memmove and memset.
inline bool unpackRow(const uint8_t *&, uint8_t *, uint32_t) { return false; }

// Nor a column walk: the core's loop is the reference.
inline ColumnWalk walkByteColumns(const uint8_t *&, const uint8_t *, uint8_t *&, uint32_t, uint32_t, uint32_t &, bool) {
    return ColumnWalk::declined;
}

} // namespace vellum::sys

#endif
