// What the library needs of its host: files and memory.
//
// In the 68k library these are traps into the hosted platform (legacy/m68k); in the host build
// they are plain functions (legacy/hosted). Nothing else of the outside world is used.
#ifndef VELLUM_CORE_SYS_H
#define VELLUM_CORE_SYS_H

#include <stddef.h>
#include <stdint.h>

namespace vellum::sys {

enum OpenMode : int32_t { ReadOnly = 0, Create = 1 }; // Create: a new, empty file (truncated)

int32_t open(const char *name, int32_t mode);                 // a handle > 0, or 0
int32_t read(int32_t handle, void *buffer, uint32_t length);  // bytes read, or -1
int32_t write(int32_t handle, const void *buffer, uint32_t length); // bytes written, or -1
uint32_t size(int32_t handle);                                // file size; 0xFFFFFFFF if unknown
void close(int32_t handle);
void *alloc(uint32_t size); // zero-filled, 4-aligned; null when there is no memory
void free(void *block);     // a block from alloc, or null

} // namespace vellum::sys

#endif
