// Frame sequences for the ANIM tests and a small ANIM reader written from the format
// (first picture's BODY, operation 5 deltas, double buffering).
#ifndef TESTS_TOOLS_ANIM_FRAMES_H
#define TESTS_TOOLS_ANIM_FRAMES_H

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/iffwrite/picture.h"

namespace testing_tools {

enum class Motion {
    moving,      // a fixed background with a rectangle and a noisy patch that move
    dense,       // a new pattern every frame
    alternating, // even rows change every frame, odd rows never: many short ops a column
    runs,        // whole columns change to one colour: long same runs
    still,       // every frame the same
    corner,      // only the bottom right pixel changes: a delta whose last op is one value
};

std::vector<iffwrite::Picture> makeFrames(Motion motion, int width, int height, int depth, int count);

// The frames a player shows, wrap frames included.
std::vector<iffwrite::Picture> shownFrames(const std::vector<iffwrite::Picture> &frames, bool wrap);

// Decodes an ANIM whose deltas are operation 5 into colour indices a frame; the fault in
// `error` otherwise.
std::optional<std::vector<std::vector<uint8_t>>> decodeOp5Anim(std::span<const uint8_t> file, std::string &error);

} // namespace testing_tools

#endif
