/* Loaded before the C library (LD_PRELOAD): malloc fails once, for the first request of
 * FAIL_MALLOC_SIZE bytes made on the process's first thread, as when memory runs out there. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);

static size_t failSize;
static int configured, failed;

void *malloc(size_t size) {
    if (!configured) {
        const char *text = getenv("FAIL_MALLOC_SIZE");
        failSize = text ? strtoul(text, NULL, 10) : 0;
        configured = 1;
    }
    if (!failed && failSize && size == failSize && syscall(SYS_gettid) == getpid()) {
        failed = 1;
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}
