// ANIM files: "FORM ANIM" holding the first picture as a full "FORM ILBM", then one
// "FORM ILBM" a further frame with ANHD and DLTA.
//
// Frames are double-buffered: the delta of frame k turns the picture of frame k - 2 into
// frame k; the delta of frame 1 works on the first picture. The two wrap frames repeat
// pictures 0 and 1 (against frames n - 2 and n - 1), so a player that loops back to frame 2
// shows a seamless loop.
//
// ANHD (40 bytes, big-endian):
//   0 operation  1 mask  2 width  4 height  6 x  8 y  10 abstime  14 reltime
//   18 interleave  19 pad  20 bits  24 16 bytes pad
#ifndef TOOLS_IFFWRITE_ANIM_WRITER_H
#define TOOLS_IFFWRITE_ANIM_WRITER_H

#include <span>
#include <stdint.h>
#include <string>
#include <vector>

#include "tools/iffwrite/anim_delta.h"
#include "tools/iffwrite/ilbm_writer.h"

namespace iffwrite {

struct AnimHeader {
    uint8_t operation = 0;
    uint8_t mask = 0; // XOR form: the planes that carry data
    uint16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    uint32_t absTime = 0;   // jiffies since the first frame
    uint32_t relTime = 0;   // jiffies since the frame before
    uint8_t interleave = 0; // 0: two frames back
    uint32_t bits = 0;
};

std::vector<uint8_t> encodeAnhd(const AnimHeader &header);

struct AnimOptions {
    IlbmOptions first; // the first picture's ILBM chunks (masking plane not allowed)
    DeltaOptions delta;
    bool wrapFrames = false; // append the two wrap frames
    uint32_t relTime = 1;    // ANHD reltime of every delta frame
};

// Empty when the frames and options can be written; otherwise the fault. All frames share
// size, depth and palette.
std::string checkAnim(std::span<const Picture> frames, const AnimOptions &options);

// The whole "FORM ANIM". Returns empty and fills `out`, or returns the fault and leaves `out` alone.
[[nodiscard]] std::string writeAnim(std::span<const Picture> frames, const AnimOptions &options,
                                    std::vector<uint8_t> &out);

// One delta frame ("FORM ILBM" with ANHD and DLTA) turning `from` into `to`, into `iff`.
[[nodiscard]] std::string appendDeltaFrame(IffBuilder &iff, const Planar &from, const Planar &to,
                                           const DeltaOptions &delta, const AnimHeader &header);

} // namespace iffwrite

#endif
