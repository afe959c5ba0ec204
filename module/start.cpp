// The module file's entry point as a program: there is nothing to do.
//
// On the platform the entry is called and returns at once. A Linux host (the hosted stand-in on
// x86-64 and aarch64) jumps to a program's entry with nothing to return to, so there it ends
// the process itself, with status 0, through the system call: the file has no C library.
#include "module.h"

extern "C" void _start(void) {
#if defined(__linux__) && defined(__x86_64__)
    asm volatile("mov $60, %%eax\n\txor %%edi, %%edi\n\tsyscall" ::: "memory");
#elif defined(__linux__) && defined(__aarch64__)
    asm volatile("mov x8, #93\n\tmov x0, #0\n\tsvc #0" ::: "x0", "x8", "memory");
#endif
}
