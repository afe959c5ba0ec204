/*
 * Packs a row from left to right, choosing at each position between a run and a stretch of
 * literals.
 */
#include "tools/iffwrite/byterun1.h"

namespace iffwrite {

namespace {

// Length of the run of equal bytes at i, at most `limit`.
size_t runAt(std::span<const uint8_t> row, size_t i, size_t limit) {
    size_t n = 1;
    while (i + n < row.size() && n < limit && row[i + n] == row[i]) ++n;
    return n;
}

} // namespace

void packByteRun1(std::span<const uint8_t> row, std::vector<uint8_t> &out) {
    size_t i = 0;
    while (i < row.size()) {
        size_t run = runAt(row, i, 128);
        if (run >= 3) {
            // A run of 5 gives -4, stored as 252; the longest, 128, gives -127.
            out.push_back(uint8_t(1 - int(run)));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // No run of three starts here, so the loop takes at least one literal.
        size_t start = i;
        while (i < row.size() && i - start < 128 && runAt(row, i, 3) < 3) ++i;
        out.push_back(uint8_t(i - start - 1));
        out.insert(out.end(), row.begin() + long(start), row.begin() + long(i));
    }
}

} // namespace iffwrite
