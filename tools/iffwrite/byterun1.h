// ByteRun1 packing of one row: a control byte n followed by n + 1 literal bytes (0 to 127),
// or by one byte repeated 1 - n times (-1 to -127). -128 is never written.
#ifndef TOOLS_IFFWRITE_BYTERUN1_H
#define TOOLS_IFFWRITE_BYTERUN1_H

#include <span>
#include <stdint.h>
#include <vector>

namespace iffwrite {

// Appends the packed form of `row` to `out`. Runs of three or more equal bytes are repeated,
// everything else is literal; the result is at most size + ceil(size / 128) bytes.
void packByteRun1(std::span<const uint8_t> row, std::vector<uint8_t> &out);

} // namespace iffwrite

#endif
