// The demo animation: a chequered ball bouncing to and fro over a chequered floor that runs
// towards the viewer, under an evening sky. Every motion repeats after kBallFrames frames.
#include <algorithm>
#include <cmath>

#include "tools/makedemo/demo.h"
#include "tools/makedemo/draw.h"

namespace demo {

namespace {

constexpr int kWidth = 320, kHeight = 256, kHorizon = 150;
constexpr float kPi = 3.14159265f;
constexpr float kRadius = 26, kGround = 230; // ball radius; floor line under the ball

enum : uint8_t {
    kDark = 0,
    kSky = 1,
    kSkyCount = 8,
    kFloorA = 9,
    kFloorB = 12,
    kFloorCount = 3, // near to far
    kShadowA = 15,
    kShadowB = 16,
    kBallA = 17,
    kBallB = 22,
    kBallCount = 5, // dark to light
    kShine = 27,
    kHills = 28,
    kSun = 29,
};

void palette(Picture &p) {
    p.palette.assign(32, Rgb{});
    p.palette[kDark] = {8, 6, 20};
    fillRamp(p, kSky, kSkyCount, {{18, 14, 66}, {70, 40, 140}, {200, 92, 160}, {255, 184, 140}});
    fillRamp(p, kFloorA, kFloorCount, {{236, 122, 176}, {196, 110, 170}, {206, 150, 168}});
    fillRamp(p, kFloorB, kFloorCount, {{52, 20, 96}, {92, 50, 126}, {170, 112, 156}});
    p.palette[kShadowA] = {130, 60, 112};
    p.palette[kShadowB] = {28, 10, 56};
    fillRamp(p, kBallA, kBallCount, {{0, 40, 60}, {0, 110, 130}, {30, 186, 190}, {140, 240, 230}});
    fillRamp(p, kBallB, kBallCount, {{90, 60, 20}, {190, 130, 30}, {250, 196, 70}, {255, 240, 170}});
    p.palette[kShine] = {255, 255, 255};
    p.palette[kHills] = {96, 44, 120};
    p.palette[kSun] = {255, 226, 150};
}

void backdrop(Picture &p) {
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kWidth; ++x) p.at(x, y) = ramp(kSky, kSkyCount, float(y) / kHorizon, x, y);
    disc(p, 232, kHorizon - 4, 22, kSun);
    for (int x = 0; x < kWidth; ++x) {
        float h = 10 + 7 * std::sin(float(x) * 0.045f) + 4 * std::sin(float(x) * 0.13f + 1) +
                  2 * std::sin(float(x) * 0.37f);
        for (int y = kHorizon - int(h); y < kHorizon; ++y) p.at(x, y) = kHills;
    }
}

// The floor seen from one unit above it, its squares `scroll` units nearer; pixels in the
// ellipse under the ball are in shadow.
void floor(Picture &p, float scroll, float shadowX, float shadowRx, float shadowRy) {
    constexpr float kFocal = 160, kCell = 0.5f;
    for (int y = kHorizon; y < kHeight; ++y) {
        float z = kFocal / float(y - kHorizon + 1);
        float fog = std::clamp((z - 1.5f) / 14, 0.0f, 1.0f);
        for (int x = 0; x < kWidth; ++x) {
            float u = (float(x) - kWidth / 2 + 0.5f) * z / kFocal;
            bool a = (int(std::floor(u / kCell)) + int(std::floor((z + scroll) / kCell))) & 1;
            float dx = (float(x) - shadowX) / shadowRx, dy = (float(y) - kGround) / shadowRy;
            if (dx * dx + dy * dy < 1) p.at(x, y) = a ? kShadowA : kShadowB;
            else p.at(x, y) = ramp(a ? kFloorA : kFloorB, kFloorCount, fog, x, y);
        }
    }
}

void ball(Picture &p, float cx, float cy, float rx, float ry, float spin) {
    // Light from the upper left, in front; the pattern's axis leans by 0.35 rad.
    const float lx = -0.45f, ly = -0.6f, lz = 0.66f;
    const float hx = lx, hy = ly, hz = lz + 1;
    const float hn = std::sqrt(hx * hx + hy * hy + hz * hz);
    const float tilt = 0.35f, ct = std::cos(tilt), st = std::sin(tilt);
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
        for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
            float nx = (float(x) + 0.5f - cx) / rx, ny = (float(y) + 0.5f - cy) / ry;
            float rr = nx * nx + ny * ny;
            if (rr >= 1) continue;
            float nz = std::sqrt(1 - rr);
            float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
            float shine = (nx * hx + ny * hy + nz * hz) / hn;
            float tx = nx * ct - ny * st, ty = nx * st + ny * ct;
            float lon = std::atan2(tx, nz) + spin, lat = std::asin(std::clamp(ty, -1.0f, 1.0f));
            bool a = (int(std::floor(lon / (kPi / 4))) + int(std::floor((lat + kPi / 2) / (kPi / 4)))) & 1;
            uint8_t c = ramp(a ? kBallA : kBallB, kBallCount, 0.08f + 0.92f * diffuse, x, y);
            if (std::pow(shine, 40.0f) > 0.55f) c = kShine;
            plot(p, x, y, c);
        }
}

} // namespace

std::vector<Picture> bouncingBallFrames() {
    Picture base(kWidth, kHeight, 5);
    palette(base);
    backdrop(base);
    std::vector<Picture> frames;
    for (int k = 0; k < kBallFrames; ++k) {
        float phase = 2 * kPi * float(k) / kBallFrames;
        Picture p = base;
        float x = kWidth / 2 + 104 * std::sin(phase);
        float height = 118 * std::fabs(std::sin(phase + kPi / 4));
        // Squashed a little while it touches the floor.
        float squash = 0.16f * std::max(0.0f, 1 - height / 14);
        float rx = kRadius * (1 + squash * 0.6f), ry = kRadius * (1 - squash);
        float shadowRx = kRadius * (1.15f - height / 260);
        floor(p, 1.0f * float(k) / kBallFrames, // two squares a loop
              x, shadowRx, shadowRx * 0.26f);
        // The ball turns half a revolution a loop: its pattern repeats every quarter.
        ball(p, x, kGround - height - ry, rx, ry, kPi * float(k) / kBallFrames);
        frames.push_back(std::move(p));
    }
    return frames;
}

} // namespace demo
