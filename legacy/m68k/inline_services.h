// The memory services (traps.h) as inline traps, for the core's hot paths and the library's
// memory routines. Inline because a call costs five stack stores or so, and in the emulator
// every 68k store is slow: a trap costs about as much as two, a call with its arguments more
// than the work of a short run.
#ifndef VELLUM_M68K_INLINE_SERVICES_H
#define VELLUM_M68K_INLINE_SERVICES_H

#include "vellum/traps.h"

#include <stddef.h>
#include <stdint.h>

namespace vellum::m68k {

inline void hostCopy(void *to, const void *from, size_t n) {
    register void *a0 asm("a0") = to;
    register const void *a1 asm("a1") = from;
    register size_t d0 asm("d0") = n;
    asm volatile("trap %3" : "+d"(d0) : "a"(a0), "a"(a1), "i"(VELLUM_TRAP_COPY) : "memory");
}

inline void hostFill(void *to, int value, size_t n) {
    register void *a0 asm("a0") = to;
    register int d1 asm("d1") = value;
    register size_t d0 asm("d0") = n;
    asm volatile("trap %3" : "+d"(d0) : "a"(a0), "d"(d1), "i"(VELLUM_TRAP_FILL) : "memory");
}

// Trap VELLUM_TRAP_COLUMN_COPY or VELLUM_TRAP_COLUMN_FILL.
template <int Trap>
inline void hostColumn(uint8_t *to, uint32_t stride, const uint8_t *from, uint32_t count, uint32_t mode) {
    register uint8_t *a0 asm("a0") = to;
    register const uint8_t *a1 asm("a1") = from;
    register uint32_t d0 asm("d0") = count;
    register uint32_t d1 asm("d1") = stride;
    register uint32_t d2 asm("d2") = mode;
    asm volatile("trap %5" : "+d"(d0) : "a"(a0), "a"(a1), "d"(d1), "d"(d2), "i"(Trap) : "memory");
}

} // namespace vellum::m68k

#endif
