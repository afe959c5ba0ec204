// Vertical delta encoding of one ANIM frame (DLTA contents) against an earlier picture.
//
// Every operation walks each plane column by column, top to bottom, as a list of ops:
//   skip n       leave n rows alone
//   same n, v    store v in n rows
//   uniq n, ...  store the n values that follow, one a row
// and starts with 16 big-endian 32-bit offsets from the start of the DLTA contents (0 = plane
// unchanged).
//
// Operation 5: columns are bytes. Offsets 0-7 lead to each plane's column lists; each list is
//   a count byte, then ops: 1-127 skip, 0 then count then value same, 0x80 | n then n bytes uniq.
//   With the XOR bit the values are XORed into the picture instead of stored.
// Operation 7: columns are 16-bit words (short) or 32-bit longs (long). Offsets 0-7 lead to op
//   lists coded as in operation 5, offsets 8-15 to the data lists that hold the values.
// Operation 8: as 7, but ops and values inline in one list of words (short) or longs (long):
//   a count, then ops: 1-0x7fff skip, 0 then count then value same, top bit | n then n values.
//
// Long form when a row is not a multiple of 32 pixels: the last column is one word wide. As
// ffmpeg reads it, operation 7 keeps that column's values in data longs (the word in the upper
// half); operation 8 keeps its count and op words 32-bit but its same-count and values 16-bit.
#ifndef TOOLS_IFFWRITE_ANIM_DELTA_H
#define TOOLS_IFFWRITE_ANIM_DELTA_H

#include <stdint.h>
#include <string>
#include <string_view>
#include <vector>

#include "tools/iffwrite/picture.h"

namespace iffwrite {

// The operation is the ANHD's byte 0. The ones that name each place they change (2, 3, 4, J,
// d, e, l) are encoded in anim_positional.h.
enum class DeltaOp : uint8_t {
    longDelta = 2,      // offsets and runs of longs over each plane as one run
    shortDelta = 3,     // the same with words
    general = 4,        // entries of offset and size, data apart; words or longs, down or along
    byteVertical = 5,   // byte columns
    vertical = 7,       // word or long columns, ops and data in separate lists
    verticalInline = 8, // word or long columns, ops and data inline
    wallPile = 'J',     // walls and piles of bytes across all planes
    counted32 = 'd',    // counted entries of longs, stepping down
    counted16 = 'e',    // the same with words
    wordList = 'l',     // entries of words stepping down, data apart
};

// The operation named on a command line: "2" to "8" or the letter; false when there is none.
bool deltaOpNamed(std::string_view name, DeltaOp &op);

struct DeltaOptions {
    DeltaOp op = DeltaOp::byteVertical;
    bool longData = false; // operations 4, 7 and 8: 32-bit items
    bool xorMode = false;  // operations 4, 5 and J: values are XORed into the picture
};

// Empty when the combination is one the writer produces; otherwise the fault.
std::string checkDelta(const DeltaOptions &options);

// The ANHD "bits" word for these options (operation 4 chooses more of them frame by frame:
// encodeDelta says which).
uint32_t anhdBits(const DeltaOptions &options);

// Appends to `out` the DLTA contents that turn `from` into `to` (same size and depth); fills
// `changedPlanes` with a bit for each plane that has ops, and `bits` with the frame's ANHD bits.
// Returns the fault, or empty.
[[nodiscard]] std::string encodeDelta(const Planar &from, const Planar &to, const DeltaOptions &options,
                                      std::vector<uint8_t> &out, uint8_t *changedPlanes = nullptr,
                                      uint32_t *bits = nullptr);

} // namespace iffwrite

#endif
