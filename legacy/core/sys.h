// What the library needs of its host: files, memory, and bulk stores.
//
// In the 68k library these are traps into the hosted platform (legacy/m68k); in the host build
// they are plain functions (legacy/hosted). Nothing else of the outside world is used.
//
// The bulk stores are inline in both: in the 68k build every 68k store is slow, and a call with
// its arguments on the stack costs more stores than a short run.
#ifndef VELLUM_CORE_SYS_H
#define VELLUM_CORE_SYS_H

#include <stddef.h>
#include <stdint.h>

namespace vellum::sys {

// ReadOnly: a regular file (never a FIFO or a device, and the open never waits). Create: a new
// file that takes the name's place only when committed; until then any older file of that name
// stays as it was. A name that exists and is not a regular file cannot be created.
enum OpenMode : int32_t { ReadOnly = 0, Create = 1 };

int32_t open(const char *name, int32_t mode);                       // a handle > 0, or 0
int32_t read(int32_t handle, void *buffer, uint32_t length);        // bytes read, or -1
int32_t write(int32_t handle, const void *buffer, uint32_t length); // bytes written, or -1
uint32_t size(int32_t handle);                                      // file size; 0xFFFFFFFF if unknown
// A Create handle's file, flushed to the disk, replaces the name whole; false when it could not
// (then nothing was replaced). The handle is closed either way.
bool commit(int32_t handle);
void close(int32_t handle); // a Create handle not committed: its file is dropped
void *alloc(uint32_t size); // zero-filled, 4-aligned; null when there is no memory
void free(void *block);     // a block from alloc, or null

// Items of `width` bytes (1, 2 or 4) down a column: item i goes to to + i * stride, taken from
// items + i * width (copyColumn) or always from item (fillColumn); XORed into the bytes there
// when `xorInto`. Rows in order, bytes in order, as a plain loop would do them.
void copyColumn(uint8_t *to, uint32_t stride, const uint8_t *items, uint32_t count, uint32_t width, bool xorInto);
void fillColumn(uint8_t *to, uint32_t stride, const uint8_t *item, uint32_t count, uint32_t width, bool xorInto);

// n bytes from `from` (the areas may overlap), and n bytes of `value`.
void copyBlock(void *to, const void *from, uint32_t n);
void fillBlock(void *to, uint8_t value, uint32_t n);

// A ByteRun1 row of `length` bytes (1 to 65535) from `from` to `to`, where `from` holds at least
// 2 * length bytes (all that such a row can take without no-op bytes) and the two do not overlap.
// False at a no-op byte, at a run that passes the row, or where the back-end has no such routine:
// the caller's checked loop then does the row again and decides. `from` moves past the row only
// when true. The 68k library's hot loop, in its own code.
bool unpackRow(const uint8_t *&from, uint8_t *to, uint32_t length);

// Byte columns of an operation-5 delta, left to right: `columns` columns of `rows` rows (1 to
// 65535) from `top`, `stride` bytes apart, their ops (skip, uniq and same as anim.cpp reads
// them) at `ops`, before `end`; the items stored or, with `xorInto`, XORed in. Done: all of
// them. Bad: a column of more than twice as many ops as rows, or a run past its last row, the
// stores before it done as the core's loop does them. Declined: `ops`, `top` and `columns` left
// at the first column not walked, nothing of it read or stored; the core's loop does the rest. A
// column is declined where it might read past `end`, and every one where the back-end has no
// such walk. The 68k library's hot loop, in its own code.
enum class ColumnWalk : uint8_t { declined, done, bad };
ColumnWalk walkByteColumns(const uint8_t *&ops, const uint8_t *end, uint8_t *&top, uint32_t stride, uint32_t rows,
                           uint32_t &columns, bool xorInto);

} // namespace vellum::sys

// Each back-end defines the bulk stores inline in its own bulk_stores.h, found on its include
// path: legacy/m68k (inline traps) or legacy/hosted (plain loops).
#include "bulk_stores.h"

#endif
