// The 68k instructions the library executes per byte of bitmap it writes, counted exactly by the
// interpreter (host::countInstructions): a figure of the library's code alone, the same on any
// 68k, whatever the emulator's speed. Each benchmark runs on an interpreter of its own, made
// while counting, so that no operation stands for two instructions.
#include <benchmark/benchmark.h>

#include "session.h"

#include "host/emul/interpreter/interpreter.h"
#include "support/fixtures.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 256;

// Counts while it lives.
struct Counting {
    uint64_t instructions = 0;
    Counting() { host::countInstructions(&instructions); }
    ~Counting() { host::countInstructions(nullptr); }
};

void count(benchmark::State &state, const Bytes &file, uint32_t width, uint32_t height, uint32_t depth) {
    Counting counting;
    emulbench::DecodeScene scene(host::Options::Cpu::Interpreter, file, width, height, depth);
    if (!scene.ready) return state.SkipWithError("the picture does not decode");
    counting.instructions = 0;
    for (auto _ : state) benchmark::DoNotOptimize(scene.decode());
    const double bytes = double(state.iterations()) * rowBytesOf(width) * height * depth;
    state.counters["instructions_per_byte"] = double(counting.instructions) / bytes;
    state.counters["instructions_per_picture"] = double(counting.instructions) / double(state.iterations());
}

void BM_DecodePicInstructions_ByteRun1_320x256x5(benchmark::State &state) {
    count(state, ilbm(randomPicture(kWidth, kHeight, 5, 1)), kWidth, kHeight, 5);
}
BENCHMARK(BM_DecodePicInstructions_ByteRun1_320x256x5)->Iterations(20);

void BM_DecodePicInstructions_ByteRun1_320x256x8(benchmark::State &state) {
    count(state, ilbm(randomPicture(kWidth, kHeight, 8, 1)), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePicInstructions_ByteRun1_320x256x8)->Iterations(20);

void BM_DecodePicInstructions_Pbm_ByteRun1_320x256x8(benchmark::State &state) {
    count(state, pbm(randomPicture(kWidth, kHeight, 8, 1), true), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePicInstructions_Pbm_ByteRun1_320x256x8)->Iterations(20);

void BM_DecodePicInstructions_RaytracedLores(benchmark::State &state) {
    if (const std::string why = fixtures::unavailable("raytraced-lores.iff"); !why.empty())
        return state.SkipWithError(why.c_str());
    count(state, readFile(fixtures::path("raytraced-lores.iff")), 320, 200, 5);
}
BENCHMARK(BM_DecodePicInstructions_RaytracedLores)->Iterations(20);

// The shared animation's delta frames as flipbook plays them: instructions per frame.
void BM_ModifyFrameInstructions_ColorBalls(benchmark::State &state) {
    if (const std::string why = fixtures::unavailable("color-balls.anim"); !why.empty())
        return state.SkipWithError(why.c_str());
    Counting counting;
    emulbench::ColorBallsScene scene(host::Options::Cpu::Interpreter, fixtures::path("color-balls.anim"));
    if (!scene.ready) return state.SkipWithError("the animation does not walk");
    counting.instructions = 0;
    for (auto _ : state) scene.play();
    state.counters["instructions_per_frame"] = double(counting.instructions) /
                                               double(state.iterations() * scene.frames.size());
}
BENCHMARK(BM_ModifyFrameInstructions_ColorBalls)->Iterations(20);

} // namespace
