// The 68k instructions the library executes per byte of bitmap it writes, counted exactly by the
// interpreter (host::countInstructions): a figure of the library's code alone, the same on any
// 68k, whatever the emulator's speed. Each benchmark runs on an interpreter of its own, made
// while counting, so that no operation stands for two instructions.
#include <benchmark/benchmark.h>

#include "session.h"

#include "host/emul/interpreter/interpreter.h"
#include "support/fixtures.h"
#include "tools/iffwrite/anim_writer.h"

#include <random>

namespace {

constexpr uint32_t kWidth = 320, kHeight = 256;

// Counts while it lives.
struct Counting {
    // The interpreter gets this member's address, so the object must stay in place for as long as
    // it counts.
    uint64_t instructions = 0;
    Counting() { host::countInstructions(&instructions); }
    // Passes null rather than restoring an earlier counter, so two of these cannot be nested.
    ~Counting() { host::countInstructions(nullptr); }
};

// Counting is declared before the scene because the interpreter has to be made while counting is
// on; it is then also destroyed after the scene, so the counter outlives the emulator that adds to
// it.
void count(benchmark::State &state, const Bytes &file, uint32_t width, uint32_t height, uint32_t depth) {
    Counting counting;
    emulbench::DecodeScene scene(host::Options::Cpu::Interpreter, file, width, height, depth);
    if (!scene.ready) return state.SkipWithError("the picture does not decode");
    // Building the scene has already opened the library and decoded the picture once. Clearing
    // here leaves only the timed decodes in the total.
    counting.instructions = 0;
    for (auto _ : state) benchmark::DoNotOptimize(scene.decode());
    // Every plane counts, so 320x256x5 gives 40 * 256 * 5 = 51200 bytes a picture.
    const double bytes = double(state.iterations()) * rowBytesOf(width) * height * depth;
    state.counters["instructions_per_byte"] = double(counting.instructions) / bytes;
    state.counters["instructions_per_picture"] = double(counting.instructions) / double(state.iterations());
}

void BM_DecodePicInstructions_ByteRun1_320x256x5(benchmark::State &state) {
    count(state, ilbm(randomPicture(kWidth, kHeight, 5, 1)), kWidth, kHeight, 5);
}
// The result is a count and not a time, so a small fixed number of passes is enough.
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
    // Drops the opening, the two first-picture decodes and the chunk walk done by the scene's
    // constructor.
    counting.instructions = 0;
    for (auto _ : state) scene.play();
    // A ready scene has exactly 13 delta frames, so 20 passes divide the total by 260.
    state.counters["instructions_per_frame"] = double(counting.instructions) /
                                               double(state.iterations() * scene.frames.size());
}
BENCHMARK(BM_ModifyFrameInstructions_ColorBalls)->Iterations(20);

// Frames of 320x256 in 32 colours as bench/emul/op5_frames.py makes them for the flipbook
// benchmark: sparse (four moving squares), medium (600 scattered 2x2 dots) and dense (the
// background moves a pixel a frame).
enum class Change { sparse, medium, dense };

// Depends on nothing but kind and n, so the same file is encoded on each run. The background is
// drawn first and the squares or dots go over it.
iffwrite::Picture op5Frame(Change kind, int n) {
    constexpr int kColours = 32;
    iffwrite::Picture p(int(kWidth), int(kHeight), 5);
    for (int i = 0; i < kColours; ++i)
        p.palette.push_back({uint8_t(i * 37 % 256), uint8_t(i * 91 % 256), uint8_t((i * 53 + 40) % 256)});
    const int shift = kind == Change::dense ? n : 0;
    // Diagonal bands of 8x8 blocks: pixel (20, 9) has colour 2 + 1 = 3. With a shift of 4 it
    // becomes 24 / 8 + 1 = 4. A step of one in the shift changes one pixel in eight along each
    // row.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.at(x, y) = uint8_t(((x + shift) / 8 + y / 8) % kColours);
    if (kind == Change::sparse) {
        for (int k = 0; k < 4; ++k) {
            // The modulus keeps a whole square inside the picture: x0 is at most 303, and 303 + 16
            // = 319. For k = 1 and n = 5 the corner is (115, 90).
            const int x0 = (40 + 60 * k + 3 * n) % (p.width - 16), y0 = (30 + 50 * k + 2 * n) % (p.height - 16);
            for (int y = y0; y < y0 + 16; ++y)
                for (int x = x0; x < x0 + 16; ++x) p.at(x, y) = uint8_t((k * 7 + 3) % kColours);
        }
    } else if (kind == Change::medium) {
        // Seeded by the frame number, and reduced with % rather than a library distribution, whose
        // results may differ between standard libraries.
        std::mt19937 rng{uint32_t(n)};
        for (int k = 0; k < 600; ++k) {
            // Even coordinates up to 316 and 252, so x + 1 and y + 1 stay inside the picture. Two
            // dots either coincide or do not overlap at all.
            const int x = int(rng() % uint32_t(p.width / 2 - 1)) * 2, y = int(rng() % uint32_t(p.height / 2 - 1)) * 2;
            const uint8_t c = uint8_t((rng() % kColours + uint32_t(n)) % kColours);
            p.at(x, y) = p.at(x + 1, y) = p.at(x, y + 1) = p.at(x + 1, y + 1) = c;
        }
    }
    return p;
}

// 16 frames and the two that wrap, played as flipbook plays them: instructions per delta frame.
void BM_ModifyFrameInstructions_Op5(benchmark::State &state, Change kind) {
    std::vector<iffwrite::Picture> pictures;
    for (int n = 0; n < 16; ++n) pictures.push_back(op5Frame(kind, n));
    iffwrite::AnimOptions options;
    options.wrapFrames = true;
    Bytes file;
    if (!iffwrite::writeAnim(pictures, options, file).empty()) return state.SkipWithError("the writer refuses");
    // Must come before the session, whose interpreter has to be made while counting.
    Counting counting;
    emulbench::Session session(host::Options::Cpu::Interpreter);
    if (!session.IVellum) return state.SkipWithError("vellum.library does not open");
    ScratchDir dir;
    emulbench::OpenedFile opened(session, dir, file);
    emultest::ArenaBitMap a(kWidth, kHeight, 5), b(kWidth, kHeight, 5);
    struct VellumIFace *v = session.IVellum;
    // Skips the 12 bytes of the outer FORM header (id, length, type) to reach the first picture's
    // own FORM.
    uint8_t *first = opened.image ? opened.image + 12 : nullptr;
    // Both buffers need the first picture, since the first delta goes to b and the second to a.
    if (!first || !v->VELL_DecodePic(v, first, a.record()) || !v->VELL_DecodePic(v, first, b.record()))
        return state.SkipWithError("the first picture does not decode");
    std::vector<void *> frames;
    // The end of the file bounds the walk as well as a null result.
    for (void *p = v->VELL_FindChunk(v, first, 0); p && p < opened.image + file.size(); p = v->VELL_FindChunk(v, p, 0))
        frames.push_back(p);
    struct BitMap *buffers[2] = {a.record(), b.record()};
    counting.instructions = 0;
    // Frame k goes to the buffer that frame k - 2 wrote: b, a, b and so on. A refused frame ends
    // the run before the counter is set, so no figure comes from a partial pass.
    for (auto _ : state)
        for (size_t k = 0; k < frames.size(); ++k)
            if (!v->VELL_ModifyFrame(v, frames[k], buffers[(k + 1) % 2])) return state.SkipWithError("a frame fails");
    state.counters["instructions_per_frame"] = double(counting.instructions) /
                                               double(state.iterations() * frames.size());
}
BENCHMARK_CAPTURE(BM_ModifyFrameInstructions_Op5, sparse, Change::sparse)->Iterations(5);
BENCHMARK_CAPTURE(BM_ModifyFrameInstructions_Op5, medium, Change::medium)->Iterations(5);
BENCHMARK_CAPTURE(BM_ModifyFrameInstructions_Op5, dense, Change::dense)->Iterations(5);

} // namespace
