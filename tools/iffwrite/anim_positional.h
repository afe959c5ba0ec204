// Encoders of the ANIM deltas that name each place they change: operations 2, 3, 4, J, d, e and
// l (anim_delta.h has the vertical ones and the options). Each takes the compact choice where
// the layout leaves one: runs that bridge short unchanged gaps, repeats for equal items, and for
// operation 4 vertical or horizontal stepping, whichever makes the smaller frame.
//
//   2, 3  8 pointers; per plane offsets and runs over the plane as one run of items (longs,
//         words), ended by 0xFFFF.
//   4     16 pointers in words: data lists 0-7, entry lists 8-15 (offset in items, signed size).
//   l     as 4 with word items stepping down, offsets in words of the packed rows.
//   d, e  one pointer per plane; a count of entries: signed opcode, 32-bit byte offset, items.
//   J     walls and piles of bytes across all planes, ended by command 0.
#ifndef TOOLS_IFFWRITE_ANIM_POSITIONAL_H
#define TOOLS_IFFWRITE_ANIM_POSITIONAL_H

#include <stdint.h>
#include <string>
#include <vector>

#include "tools/iffwrite/anim_delta.h"

namespace iffwrite {

// Appends the DLTA contents turning `from` into `to` (checked alike by the caller); `bits` gets
// the ANHD bits word and `changed` a bit for each plane that changes. Returns the fault (a
// picture the operation cannot describe), or empty.
[[nodiscard]] std::string encodePositional(const Planar &from, const Planar &to, const DeltaOptions &options,
                                           std::vector<uint8_t> &out, uint8_t &changed, uint32_t &bits);

} // namespace iffwrite

#endif
