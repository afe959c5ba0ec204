// Where the window puts the monitor picture: centred, as large as the output allows with the
// aspect kept (or the largest whole factor), sizes rounded to the nearest pixel, halves up.
// Expected places worked out by hand.
#include "host/display/window.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char *name;
    unsigned pictureWidth, pictureHeight;
    int outputWidth, outputHeight;
    bool wholeScale;
    int x, y, width, height;
};

constexpr PlacementCase kCases[] = {
    {"same size", 768, 640, 768, 640, false, 0, 0, 768, 640},
    {"full HD, any factor (1.6875)", 768, 640, 1920, 1080, false, 312, 0, 1296, 1080},
    {"full HD, whole factor (1)", 768, 640, 1920, 1080, true, 576, 220, 768, 640},
    {"whole factor 2", 768, 640, 1600, 1400, true, 32, 60, 1536, 1280},
    {"smaller than the picture, whole factor asked", 768, 640, 384, 320, true, 0, 0, 384, 320},
    {"a half rounds up (2.5 -> 3)", 2, 1, 5, 100, false, 0, 48, 5, 3},
    {"a half rounds up (1.5 -> 2)", 4, 1, 6, 10, false, 0, 4, 6, 2},
    {"below a half rounds down (1.33 -> 1)", 3, 1, 4, 100, false, 0, 49, 4, 1},
    {"no picture", 0, 640, 800, 600, false, 0, 0, 0, 0},
    {"no output", 768, 640, 0, 600, false, 0, 0, 0, 0},
};

TEST(WindowPlacement, CentresAndScalesAsDocumented) {
    for (const PlacementCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const host::display::Placement p = host::display::placePicture(c.pictureWidth, c.pictureHeight, c.outputWidth,
                                                                       c.outputHeight, c.wholeScale);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
}

} // namespace
