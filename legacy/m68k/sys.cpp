// vellum::sys on the 68k side: each service is one trap into the hosted platform
// (traps.h gives the registers). The host changes D0 only.
#include "legacy/core/sys.h"
#include "vellum/traps.h"

#define VELLUM_STRING(x) #x
// Two steps, so that a trap constant is expanded before # turns it into text: a constant of 5
// gives "trap #5", whereas a direct #n would give the constant's name.
#define VELLUM_TRAP(n) "trap #" VELLUM_STRING(n)

namespace vellum::sys {

int32_t open(const char *name, int32_t mode) {
    register const char *a0 asm("a0") = name;
    register int32_t d1 asm("d1") = mode;
    register int32_t d0 asm("d0");
    // The "memory" clobber makes the compiler store pending writes, such as the characters of the
    // name, before the host reads them.
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_OPEN) : "=d"(d0) : "a"(a0), "d"(d1) : "memory");
    return d0;
}

int32_t read(int32_t handle, void *buffer, uint32_t length) {
    register void *a0 asm("a0") = buffer;
    register int32_t d1 asm("d1") = handle;
    // D0 carries the length in and the result out, hence the "+d" constraint.
    register uint32_t d0 asm("d0") = length;
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_READ) : "+d"(d0) : "a"(a0), "d"(d1) : "memory");
    return int32_t(d0);
}

int32_t write(int32_t handle, const void *buffer, uint32_t length) {
    register const void *a0 asm("a0") = buffer;
    register int32_t d1 asm("d1") = handle;
    register uint32_t d0 asm("d0") = length;
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_WRITE) : "+d"(d0) : "a"(a0), "d"(d1) : "memory");
    return int32_t(d0);
}

uint32_t size(int32_t handle) {
    register int32_t d1 asm("d1") = handle;
    register uint32_t d0 asm("d0");
    // No pointer is passed, so no "memory" clobber is needed.
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_SIZE) : "=d"(d0) : "d"(d1));
    return d0;
}

bool commit(int32_t handle) {
    register int32_t d1 asm("d1") = handle;
    register int32_t d0 asm("d0");
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_COMMIT) : "=d"(d0) : "d"(d1) : "memory");
    // The trap reports success as 0, which becomes true here.
    return d0 == 0;
}

void close(int32_t handle) {
    register int32_t d1 asm("d1") = handle;
    // There is no result to fetch, but D0 is still listed as changed so that the compiler keeps no
    // value in it across the trap.
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_CLOSE) : : "d"(d1) : "d0");
}

void *alloc(uint32_t size) {
    register uint32_t d0 asm("d0") = size;
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_ALLOC) : "+d"(d0) : : "memory");
    return reinterpret_cast<void *>(uintptr_t(d0));
}

void free(void *block) {
    register void *a0 asm("a0") = block;
    asm volatile(VELLUM_TRAP(VELLUM_TRAP_FREE) : : "a"(a0) : "d0", "memory");
}

} // namespace vellum::sys
