/*
 * Packs and unpacks ByteRun1 data. The packer turns three or more equal bytes into a run and
 * gathers the rest into literals; the public calls check their arguments, treat the whole block as
 * one row and return a byte count.
 */
#include "byterun1.h"

#include "bytes.h"
#include "errors.h"
#include "state.h"
#include "vellum_core.h"

namespace vellum::core {

const uint8_t *skipNoOps(const uint8_t *start, const uint8_t *p, const uint8_t *end, uint32_t length) {
    // A no-op at index i lies i + 1 bytes into the data; past 3 * length is refused.
    const uint32_t allowed = length > (0xFFFFFFFFu - length) / 2 ? 0xFFFFFFFFu : 3 * length;
    // With length 40, no-ops at indexes 0 to 119 are skipped and one at 120 gives null.
    const uint8_t *last = bytesLeft(start, end) > allowed ? start + allowed : end;
    while (p < last && *p == 0x80) ++p;
    // Running out of data returns end, not null; unpackRow then fails at its own end check.
    return p < end && *p == 0x80 ? nullptr : p;
}

uint32_t packByteRun1(const uint8_t *from, uint32_t length, uint8_t *to, uint32_t capacity) {
    uint32_t in = 0, out = 0;
    while (in < length) {
        uint32_t run = 1;
        while (in + run < length && run < 128 && from[in + run] == from[in]) ++run;
        // A pair saves nothing as a run and could split a literal.
        if (run >= 3) {
            if (capacity - out < 2) return 0;
            // Three bytes give -2 (0xFE) and 128 give -127 (0x81), so the no-op 0x80 is never
            // written.
            to[out++] = uint8_t(1 - int32_t(run));
            to[out++] = from[in];
            in += run;
            continue;
        }
        // Literal bytes up to the next run of three or the 128-byte limit.
        uint32_t stop = in;
        while (stop < length && stop - in < 128) {
            // No run of three starts at in, so the first pass never breaks and count is at least
            // 1.
            if (stop + 2 < length && from[stop] == from[stop + 1] && from[stop] == from[stop + 2]) break;
            ++stop;
        }
        const uint32_t count = stop - in;
        if (capacity - out < count + 1) return 0;
        to[out++] = uint8_t(count - 1);
        copyBytes(to + out, from + in, count);
        out += count;
        in = stop;
    }
    return out;
}

} // namespace vellum::core

namespace vellum {

using namespace core;

namespace {
constexpr uint32_t kMaxBlock = 0x7F000000u; // its packed bound still fits 31 bits
}

int32_t CompressBlock(const void *source, void *dest, uint32_t sourceLength, uint32_t destCapacity) {
    if (sourceLength == 0) return 0;
    if (!source || !dest) return refuseZero(kIffBadArgument);
    // The count must stay a positive 32-bit result.
    if (sourceLength > kMaxBlock) return refuseZero(kIffTooBig);
    if (destCapacity > 0x7FFFFFFFu) destCapacity = 0x7FFFFFFFu;
    const uint32_t written = packByteRun1(static_cast<const uint8_t *>(source), sourceLength,
                                          static_cast<uint8_t *>(dest), destCapacity);
    // The source is not empty here, so 0 can only mean that dest was too small.
    if (written == 0) fail(kIffNoRoom);
    return int32_t(written);
}

int32_t DecompressBlock(const void *source, void *dest, uint32_t sourceLength, uint32_t destLength) {
    if (destLength == 0) return 0;
    if (!source || !dest) return refuseZero(kIffBadArgument);
    if (destLength > 0x7FFFFFFFu) return refuseZero(kIffTooBig);
    if (reinterpret_cast<uintptr_t>(source) > UINTPTR_MAX - sourceLength) return refuseZero(kIffBadArgument);
    const uint8_t *p = static_cast<const uint8_t *>(source);
    // Source bytes left over after destLength are ignored; a failure may leave dest partly
    // written.
    if (!unpackByteRun1(p, p + sourceLength, static_cast<uint8_t *>(dest), destLength, destLength))
        return refuseZero(kIffBadByteRun1);
    return int32_t(destLength);
}

} // namespace vellum
