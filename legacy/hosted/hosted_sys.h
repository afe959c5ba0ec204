// Controls of the host build's services (sys_host.cpp), for tests, benchmarks and the fuzzer.
//
// Files: POSIX files, except names served from memory, which sys::open finds first. Memory:
// calloc, counted, with an optional failure after a given number of allocations.
#ifndef VELLUM_HOSTED_SYS_H
#define VELLUM_HOSTED_SYS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellum::hosted {

// Serves `size` bytes at `data` as the file `name` (read only) until withdrawn. The bytes are
// not copied: they must stay valid while served.
void serveFile(const std::string &name, const void *data, size_t size);
void withdrawFile(const std::string &name);
void withdrawAllFiles();

// Blocks from sys::alloc not yet given back.
size_t liveBlocks();

// The next `n` allocations succeed, those after fail; a negative n: none fails (the default).
void failAllocationsAfter(long n);

// The next `n` reads succeed, those after fail (-1); a negative n: none fails (the default).
void failReadsAfter(long n);

// Files opened through sys::open and not yet closed.
size_t openFiles();

} // namespace vellum::hosted

#endif
