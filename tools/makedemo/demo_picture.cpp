// The demo picture: a sunset over the sea, wider and taller than the normal low-resolution
// display so that a viewer has to centre it.
#include <algorithm>
#include <cmath>

#include "tools/makedemo/demo.h"
#include "tools/makedemo/draw.h"

namespace demo {

namespace {

// kHorizon is the first row of sea: sky and mountains lie in rows 0 to 189, the sea in rows 190 to
// 282.
constexpr int kWidth = 384, kHeight = 283, kHorizon = 190;
// The sun's lower edge is at 150 + 38 = 188, just above the horizon, so the sea does not cut into
// it.
constexpr float kSunX = 262, kSunY = 150, kSunR = 38;

// Palette entries.
enum : uint8_t {
    kNight = 0,
    kSky = 1,
    // The ramp fills entries 1 to 10, so kSunLow has to follow at 11. The numbers 0 to 31 are all
    // taken: with five planes, a longer ramp has to take entries from something else.
    kSkyCount = 10,
    kSunLow = 11,
    kSunHigh = 12,
    kFarLit = 13,
    kFarShade = 14,
    kNearLit = 15,
    kNearShade = 16,
    kSea = 17,
    kSeaCount = 6,
    kStar = 23,
    kCloudLit = 24,
    kCloudShade = 25,
    kGold = 26,
    kGoldDark = 27,
    kTextLight = 28,
    kTextShadow = 29,
    kSilhouette = 30,
    kTextMid = 31,
};

// Scrambles two coordinates into a repeatable value in [0, 1), so each run draws the same stars,
// clouds and waves. 24 bits fit a float exactly, which keeps the result below 1.
float hash(int x, int y) {
    uint32_t h = uint32_t(x) * 0x27d4eb2du ^ uint32_t(y) * 0x165667b1u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return float(h & 0xffffff) / float(0x1000000);
}

// Eases from 0 at edge0 to 1 at edge1, level at both ends. The edges must differ, as their
// distance is the divisor.
float smoothstep(float edge0, float edge1, float v) {
    float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

void palette(Picture &p) {
    p.palette.assign(32, Rgb{});
    p.palette[kNight] = {10, 8, 30};
    fillRamp(p, kSky, kSkyCount,
             {{16, 10, 58}, {58, 22, 110}, {138, 42, 140}, {220, 82, 120}, {250, 150, 88}, {255, 214, 130}});
    p.palette[kSunLow] = {255, 160, 60};
    p.palette[kSunHigh] = {255, 240, 175};
    p.palette[kFarLit] = {124, 62, 132};
    p.palette[kFarShade] = {92, 42, 112};
    p.palette[kNearLit] = {62, 26, 82};
    p.palette[kNearShade] = {40, 16, 60};
    fillRamp(p, kSea, kSeaCount, {{206, 112, 132}, {112, 50, 122}, {40, 20, 82}, {14, 10, 44}});
    p.palette[kStar] = {240, 240, 255};
    p.palette[kCloudLit] = {255, 152, 140};
    p.palette[kCloudShade] = {168, 78, 130};
    p.palette[kGold] = {232, 182, 62};
    p.palette[kGoldDark] = {140, 90, 30};
    p.palette[kTextLight] = {255, 250, 232};
    p.palette[kTextShadow] = {56, 18, 66};
    p.palette[kSilhouette] = {12, 6, 20};
    p.palette[kTextMid] = {255, 206, 96};
}

void sky(Picture &p) {
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kWidth; ++x) {
            float t = std::pow(float(y) / kHorizon, 0.85f);
            // Rows count 1.4 times, so the halo reaches 150 pixels sideways but only about 107 up
            // or down.
            float glow = 1 - std::hypot(float(x) - kSunX, (float(y) - kSunY) * 1.4f) / 150;
            // Beyond the halo glow is negative; the max keeps it from darkening the sky there.
            t = std::max(t, t + glow * 0.35f);
            uint8_t c = ramp(kSky, kSkyCount, t, x, y);
            // Falls from 1.2 per cent in the top row to 0 at row 110; further down it is negative,
            // and no hash value lies below it.
            float starChance = 0.012f * (1 - float(y) / 110);
            if (hash(x, y) < starChance) c = kStar;
            p.at(x, y) = c;
        }
}

void sun(Picture &p) {
    for (int y = int(kSunY - kSunR); y <= int(kSunY + kSunR); ++y)
        for (int x = int(kSunX - kSunR); x <= int(kSunX + kSunR); ++x) {
            float dx = float(x) + 0.5f - kSunX, dy = float(y) + 0.5f - kSunY;
            if (dx * dx + dy * dy > kSunR * kSunR) continue;
            // Bands cut into the lower half, widening downwards.
            float below = dy - 4;
            // A skipped pixel leaves the sky showing. A gap starts every 8 rows and its limit
            // grows with depth, which gives gaps of 1, 2, 3 and 4 rows; a fifth takes off the
            // lowest rows of the disc.
            if (below > 0 && std::fmod(below, 8.0f) < 1.0f + below / 9) continue;
            float t = (dy + kSunR) / (2 * kSunR);
            plot(p, x, y, t * 1.3f - 0.2f < bayer(x, y) ? kSunHigh : kSunLow);
        }
}

void clouds(Picture &p) {
    struct Cloud {
        float x, y, length, r;
    };
    // The third cloud runs to column 410, past the right edge; disc draws through plot, which
    // drops the overhang.
    static constexpr Cloud kClouds[] = {{70, 70, 90, 7}, {150, 98, 70, 5}, {300, 58, 110, 8}, {230, 112, 60, 4}};
    // Lit from below: the shaded body is the lit one moved up and shrunk, leaving a bright rim.
    auto puffs = [&](float up, float shrink, uint8_t colour) {
        for (const Cloud &c : kClouds)
            for (float dx = 0; dx <= c.length; dx += 3) {
                float arc = std::sin(dx / c.length * 3.14159f);
                // The hash does not depend on up or shrink, so both passes get the same puffs and
                // the shaded body follows the lit one.
                float r = c.r * (0.6f + 0.4f * arc) + hash(int(dx), int(c.y)) * 2;
                disc(p, c.x + dx, c.y - arc * c.r * 0.45f - up, r - shrink, colour);
            }
    };
    // The lit pass has to come first. A puff with r = 7 spans 7 rows either side of its centre,
    // its shaded copy 8 above to 4 below, so about 3 lit rows remain underneath.
    puffs(0, 0, kCloudLit);
    puffs(2, 1, kCloudShade);
}

// Within 30 columns of the sun the range has a quarter of its height, and it is full only from 110
// columns out, which leaves most of the sun uncovered.
float farHeight(float x) {
    float h = 40 + 16 * std::sin(x * 0.031f) + 10 * std::sin(x * 0.071f + 1) + 5 * std::sin(x * 0.17f + 2);
    return h * (0.25f + 0.75f * smoothstep(30, 110, std::fabs(x - kSunX)));
}

// Flat within 40 columns of column 272. The sines can add up to slightly less than 0, which range
// draws as nothing.
float nearHeight(float x) {
    float h = 18 + 12 * std::sin(x * 0.052f + 2) + 6 * std::sin(x * 0.13f) + 3 * std::sin(x * 0.41f);
    return h * smoothstep(40, 120, std::fabs(x - kSunX - 10));
}

// A range whose faces towards the sun are lit.
void range(Picture &p, float (*height)(float), uint8_t lit, uint8_t shade) {
    for (int x = 0; x < kWidth; ++x) {
        float h = height(float(x));
        bool facesSun = (height(float(x) + 1) - h) * (kSunX - float(x)) > 0;
        // A height of 0 or less starts at or below the horizon, so the column stays empty.
        for (int y = int(float(kHorizon) - h); y < kHorizon; ++y)
            if (y >= 0) p.at(x, y) = facesSun ? lit : shade;
    }
}

void sea(Picture &p) {
    for (int y = kHorizon; y < kHeight; ++y) {
        float t = float(y - kHorizon) / float(kHeight - kHorizon);
        // The glittering path widens from 19 pixels either side of the sun's column at the horizon
        // to about 60 at the bottom.
        float halfWidth = kSunR * (0.5f + 1.1f * t);
        for (int x = 0; x < kWidth; ++x) {
            // The sea ramp runs from light to dark, so c - 1 further down is one step lighter; the
            // test c > kSea stops it from slipping out of the ramp into kNearShade.
            uint8_t c = ramp(kSea, kSeaCount, std::pow(t, 0.7f), x, y);
            // Glitter of the sun: dashes that thin out away from the sun's column.
            float off = std::fabs(float(x) - kSunX) / halfWidth;
            // Five neighbouring pixels share one hash value, which makes the dashes.
            float dash = hash(x / 5, y);
            // The threshold climbs from 0.35 in the sun's column to 0.95 at the path's edge:
            // halfway out it is 0.65, so roughly a third of the dashes show.
            if (off < 1 && dash > 0.35f + 0.6f * off) c = t < 0.25f && dash > 0.8f ? kSunHigh : kSunLow;
            else if (hash(x / 9, y * 7) > 0.93f && c > kSea) c = uint8_t(c - 1); // wave crests
            p.at(x, y) = c;
        }
    }
}

void palm(Picture &p) {
    disc(p, 30, 340, 80, kSilhouette); // the headland
    // The trunk ends at (84, 128), the point that the fronds and leaflets below repeat as plain
    // numbers; they have to move together.
    curve(p, 58, 283, 42, 200, 84, 128, 11, 5, kSilhouette);
    struct Frond {
        float cx, cy, ex, ey;
    };
    static constexpr Frond kFronds[] = {{52, 108, 14, 142},   {40, 126, 8, 184},  {112, 104, 146, 140},
                                        {122, 128, 150, 182}, {92, 100, 108, 84}, {70, 98, 44, 92}};
    for (const Frond &f : kFronds) {
        curve(p, 84, 128, f.cx, f.cy, f.ex, f.ey, 6, 1, kSilhouette);
        // Leaflets hanging from the frond.
        for (int i = 2; i < 9; ++i) {
            // The same quadratic as in curve, so each leaflet starts on the frond's centre line.
            // It leans away from the trunk and gets shorter towards the tip.
            float t = float(i) / 9, u = 1 - t;
            float x = u * u * 84 + 2 * u * t * f.cx + t * t * f.ex;
            float y = u * u * 128 + 2 * u * t * f.cy + t * t * f.ey;
            curve(p, x, y, x + (f.ex - 84) * 0.08f, y + 4, x + (f.ex - 84) * 0.1f, y + 11 - 7 * t, 2, 1, kSilhouette);
        }
    }
    disc(p, 86, 132, 3.5f, kSilhouette); // coconuts
    disc(p, 80, 134, 3.5f, kSilhouette);
}

void title(Picture &p) {
    static constexpr char kTitle[] = "VELLUM";
    constexpr int scale = 4;
    int x = (kWidth - textWidth(kTitle, scale)) / 2, y = 24;
    static constexpr uint8_t kShadow[7] = {kTextShadow, kTextShadow, kTextShadow, kTextShadow,
                                           kTextShadow, kTextShadow, kTextShadow};
    static constexpr uint8_t kFace[7] = {kTextLight, kTextLight, kTextMid, kTextMid, kGold, kGold, kGoldDark};
    // The shadow goes first so that the face covers it where they overlap.
    text(p, kTitle, x + 3, y + 3, scale, kShadow);
    text(p, kTitle, x, y, scale, kFace);
}

void frame(Picture &p) {
    for (int x = 0; x < kWidth; ++x)
        for (int d : {0, 1}) {
            p.at(x, d) = p.at(x, kHeight - 1 - d) = d ? kGold : kGoldDark;
        }
    // Runs after the horizontal lines because those put kGold into the outer columns of rows 1 and
    // kHeight - 2; this pass restores kGoldDark there. Leaving out the first and last row keeps
    // the outer line unbroken at the corners.
    for (int y = 1; y < kHeight - 1; ++y)
        for (int d : {0, 1}) {
            p.at(d, y) = p.at(kWidth - 1 - d, y) = d ? kGold : kGoldDark;
        }
}

} // namespace

// Paints from back to front: each step overwrites the pixels of the earlier ones, so the order of
// the calls decides what hides what. Only palette could move, as pixels hold entry numbers, not
// colours.
Picture sunsetPicture() {
    Picture p(kWidth, kHeight, 5);
    palette(p);
    sky(p);
    sun(p);
    clouds(p);
    range(p, farHeight, kFarLit, kFarShade);
    range(p, nearHeight, kNearLit, kNearShade);
    sea(p);
    palm(p);
    title(p);
    frame(p);
    return p;
}

} // namespace demo
