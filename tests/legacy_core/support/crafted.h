// Hostile ANIM deltas and ILBM bodies, written op by op from the formats: floods of ops that move
// no row, with every plane pointer on one stream, and ByteRun1 bodies full of no-op bytes. The
// tests check what the core makes of them; the benchmarks what they cost.
#ifndef TESTS_LEGACY_CORE_CRAFTED_H
#define TESTS_LEGACY_CORE_CRAFTED_H

#include <cstdint>
#include <vector>

#include "support/iff_build.h"

// One op of a column: a skip of `rows`, a uniq run of `rows` items, or a same run of `rows`.
struct RawOp {
    enum Kind { skip, uniq, same } kind;
    uint32_t rows;
};
using RawColumn = std::vector<RawOp>;

// Bytes of an item of `kind` (1, 2 or 4).
uint32_t itemBytes(DeltaKind kind);

// A DLTA of `kind` whose eight plane pointers all lead to one stream, the columns one after the
// other; operation 7's eight data pointers all lead to one data list. Every item is `item`,
// repeated over its bytes. For 32-bit items the columns are 32-bit ones only.
Bytes sharedStreamDelta(DeltaKind kind, const std::vector<RawColumn> &columns, uint8_t item);

// An ANIM of `first` and one delta frame of `kind` with that DLTA.
Bytes animOfDelta(const Indexed &first, DeltaKind kind, const Bytes &dlta);

// A column of `count` ops that move no row, uniq and same runs of 0 in turn.
RawColumn idleOps(uint32_t count);

// A ByteRun1 BODY of `picture` with `noOps` no-op bytes before every row of every plane.
Bytes bodyWithNoOps(const Indexed &picture, uint32_t noOps);

#endif
