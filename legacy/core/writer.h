// Writing IFF files chunk by chunk: the engine behind PushChunk, WriteChunkBytes, PopChunk and
// the two save operations.
#ifndef VELLUM_CORE_WRITER_H
#define VELLUM_CORE_WRITER_H

#include <stdint.h>

#include "state.h"

namespace vellum::core {

// A registered writer on a new file `name`, or (name null) one whose file is created only by
// finishWriter. Either way the file takes the name's place only when finishWriter succeeds: a
// failure leaves any older file of that name as it was. Null with the error set.
Writer *openWriter(const char *name);
// The registered writer at `handle`, or null.
Writer *findWriter(const void *handle);

// Each returns 0 or the error code (also recorded as the last error).
int32_t pushChunk(Writer &w, uint32_t type, uint32_t id);
int32_t writeBytes(Writer &w, const void *data, uint32_t length);
int32_t popChunk(Writer &w);

// Closes what is still open, writes what is buffered (creating `name` first for a writer opened
// without one), puts the file in place of its name and releases the writer. 0 or the error code.
int32_t finishWriter(Writer *w, const char *name = nullptr);
// Releases the writer without writing anything more.
void abandonWriter(Writer *w);

} // namespace vellum::core

#endif
