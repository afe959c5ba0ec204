// ByteRun1 as the ILBM format defines it, written from the format on the test side (it shares no
// code with the library or the tools): a control byte n from 0 to 127 copies the next n + 1
// bytes, one from -127 to -1 repeats the next byte 1 - n times, -128 is a no-op.
#ifndef TESTS_SUPPORT_BYTERUN1_H
#define TESTS_SUPPORT_BYTERUN1_H

#include "support/file_io.h"

#include <optional>
#include <span>
#include <stddef.h>
#include <stdint.h>

// A plain greedy packing of one row: runs of two or more equal bytes repeated, the rest literal.
Bytes packByteRun1(const uint8_t *row, size_t length);

// Unpacks until `length` bytes are out; nothing when a run crosses `length` or the data ends
// first. `used`: the packed bytes read; `noOps`: the -128 bytes among them.
std::optional<Bytes> unpackByteRun1(std::span<const uint8_t> packed, size_t length, size_t *used = nullptr,
                                    size_t *noOps = nullptr);

#endif
