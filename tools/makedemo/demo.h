// The demo content: a picture larger than the normal display (so that centring shows) and a
// short looping animation, both drawn procedurally.
#ifndef TOOLS_MAKEDEMO_DEMO_H
#define TOOLS_MAKEDEMO_DEMO_H

#include <vector>

#include "tools/iffwrite/picture.h"

namespace demo {

// Sunset over the sea, 384x283, 5 planes, low resolution.
iffwrite::Picture sunsetPicture();

// A ball bouncing over a moving chequered floor, 320x256, 5 planes: one loop of frames that
// runs on seamlessly from the last back to the first.
inline constexpr int kBallFrames = 24;
std::vector<iffwrite::Picture> bouncingBallFrames();

} // namespace demo

#endif
