// ByteRun1: a control byte n, then n + 1 literal bytes (n 0 to 127), or one byte repeated
// 1 - n times (n -1 to -127); n = -128 is a no-op. In an ILBM BODY every row of every plane is
// packed on its own, so no run may cross into the next row.
#ifndef VELLUM_CORE_BYTERUN1_H
#define VELLUM_CORE_BYTERUN1_H

#include <stdint.h>

namespace vellum::core {

// Unpacks exactly `length` bytes from [source, end), advancing source; the first `keep` of them
// go to `to` (which may be null when keep is 0), the rest are dropped. False when a run passes
// `length` or the data ends first.
bool unpackByteRun1(const uint8_t *&source, const uint8_t *end, uint8_t *to, uint32_t length,
                    uint32_t keep);

// Packs `length` bytes into `to`, of room `capacity`. Returns the bytes written, or 0 when they
// do not fit. At most length + (length + 127) / 128 bytes are needed.
uint32_t packByteRun1(const uint8_t *from, uint32_t length, uint8_t *to, uint32_t capacity);

inline uint32_t packedBound(uint32_t length) { return length + (length + 127) / 128; }

} // namespace vellum::core

#endif
