// The core's bulk stores in the 68k library (sys.h): inline traps into the hosted platform,
// which does them natively. Found through the m68k build's include path.
#ifndef VELLUM_M68K_BULK_STORES_H
#define VELLUM_M68K_BULK_STORES_H

#include "inline_services.h"

#include <stdint.h>

namespace vellum::sys {

inline void copyColumn(uint8_t *to, uint32_t stride, const uint8_t *items, uint32_t count, uint32_t width,
                       bool xorInto) {
    m68k::hostColumn<VELLUM_TRAP_COLUMN_COPY>(to, stride, items, count, width | (xorInto ? VELLUM_COLUMN_XOR : 0));
}

inline void fillColumn(uint8_t *to, uint32_t stride, const uint8_t *item, uint32_t count, uint32_t width,
                       bool xorInto) {
    m68k::hostColumn<VELLUM_TRAP_COLUMN_FILL>(to, stride, item, count, width | (xorInto ? VELLUM_COLUMN_XOR : 0));
}

inline void copyBlock(void *to, const void *from, uint32_t n) { m68k::hostCopy(to, from, n); }
inline void fillBlock(void *to, uint8_t value, uint32_t n) { m68k::hostFill(to, value, n); }

} // namespace vellum::sys

#endif
