// The 68k library through the real emulator: one call's round trip, and decoding speed in
// bytes of bitmap written per second. The pictures are the ones the host build's benchmark of
// the same core uses (bench/legacy_core), so the two sets of figures compare directly.
#include <benchmark/benchmark.h>

#include "session.h"

#include "host/exec/emulator.h"
#include "support/fixtures.h"

using emulbench::OpenedFile;
using emulbench::Session;
using emultest::ArenaBitMap;

namespace {

constexpr uint32_t kWidth = 320, kHeight = 256, kDepth = 5;

// The whole path: module, EmulateTags, backend, the library's routine, and back.
void BM_IFFError_WholePath(benchmark::State &state) {
    Session s;
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    for (auto _ : state) benchmark::DoNotOptimize(s.IVellum->VELL_IFFError(s.IVellum));
}
BENCHMARK(BM_IFFError_WholePath);

// The backend alone: the request as EmulateTags hands it over.
void BM_IFFError_BackendOnly(benchmark::State &state) {
    Session s;
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    host::RegisterLoad a6{host::A6, host::arena::address(s.base)};
    host::EmulatorRequest request{host::arena::address(s.base), -78, &a6, 1};
    EmulatorRegisters &regs = *s.exec->base()->EmulatorRegs;
    host::Emulator68k &emulator = *s.exec->emulator();
    for (auto _ : state) {
        regs.R[host::A6] = a6.value;
        benchmark::DoNotOptimize(emulator.run(request, regs));
    }
}
BENCHMARK(BM_IFFError_BackendOnly);

void decode(benchmark::State &state, const Bytes &file, uint32_t width, uint32_t height, uint32_t depth) {
    Session s;
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    ScratchDir dir;
    OpenedFile f(s, dir, file);
    ArenaBitMap bitmap(width, height, depth);
    if (!f.image || !s.IVellum->VELL_DecodePic(s.IVellum, f.image, bitmap.record()))
        return state.SkipWithError("the picture does not decode");
    for (auto _ : state) benchmark::DoNotOptimize(s.IVellum->VELL_DecodePic(s.IVellum, f.image, bitmap.record()));
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytesOf(width) * height * depth);
}

void BM_DecodePic_ByteRun1_320x256x5(benchmark::State &state) {
    decode(state, ilbm(randomPicture(kWidth, kHeight, kDepth, 1)), kWidth, kHeight, kDepth);
}
BENCHMARK(BM_DecodePic_ByteRun1_320x256x5)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Uncompressed_320x256x5(benchmark::State &state) {
    IlbmOptions plain;
    plain.byteRun1 = false;
    decode(state, ilbm(randomPicture(kWidth, kHeight, kDepth, 1), plain), kWidth, kHeight, kDepth);
}
BENCHMARK(BM_DecodePic_Uncompressed_320x256x5)->Unit(benchmark::kMicrosecond);

// The three picture forms at the same size and depth: 8-plane ILBM, chunky PBM, contiguous ACBM.
void BM_DecodePic_Ilbm_ByteRun1_320x256x8(benchmark::State &state) {
    decode(state, ilbm(randomPicture(kWidth, kHeight, 8, 1)), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Ilbm_ByteRun1_320x256x8)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Ilbm_Uncompressed_320x256x8(benchmark::State &state) {
    IlbmOptions plain;
    plain.byteRun1 = false;
    decode(state, ilbm(randomPicture(kWidth, kHeight, 8, 1), plain), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Ilbm_Uncompressed_320x256x8)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Pbm_ByteRun1_320x256x8(benchmark::State &state) {
    decode(state, pbm(randomPicture(kWidth, kHeight, 8, 1), true), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Pbm_ByteRun1_320x256x8)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Pbm_Uncompressed_320x256x8(benchmark::State &state) {
    decode(state, pbm(randomPicture(kWidth, kHeight, 8, 1), false), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Pbm_Uncompressed_320x256x8)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Acbm_320x256x8(benchmark::State &state) {
    decode(state, acbm(randomPicture(kWidth, kHeight, 8, 1)), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Acbm_320x256x8)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_RaytracedLores(benchmark::State &state) {
    if (const std::string why = fixtures::unavailable("raytraced-lores.iff"); !why.empty())
        return state.SkipWithError(why.c_str());
    decode(state, readFile(fixtures::path("raytraced-lores.iff")), 320, 200, 5);
}
BENCHMARK(BM_DecodePic_RaytracedLores)->Unit(benchmark::kMicrosecond);

void BM_ModifyFrame_Op5_320x256x5(benchmark::State &state) {
    Session s;
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    const Indexed before = randomPicture(kWidth, kHeight, kDepth, 1);
    const Indexed after = changedPicture(before, 2);
    ScratchDir dir;
    OpenedFile f(s, dir, anim({before, after}, DeltaKind::byteVertical));
    ArenaBitMap bitmap(kWidth, kHeight, kDepth);
    void *second = f.image ? s.IVellum->VELL_FindChunk(s.IVellum, f.image + 12, 0) : nullptr;
    if (!second || !s.IVellum->VELL_DecodePic(s.IVellum, f.image + 12, bitmap.record()) ||
        !s.IVellum->VELL_ModifyFrame(s.IVellum, second, bitmap.record()))
        return state.SkipWithError("the frame does not apply");
    // Storing the same bytes again leaves the picture as it is: every pass does the same work.
    for (auto _ : state) benchmark::DoNotOptimize(s.IVellum->VELL_ModifyFrame(s.IVellum, second, bitmap.record()));
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytesOf(kWidth) * kHeight * kDepth);
    state.counters["changed"] = benchmark::Counter(double(deltaStores(before, after)) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_ModifyFrame_Op5_320x256x5)->Unit(benchmark::kMicrosecond);

// The shared animation's 13 delta frames in turn, double-buffered.
void BM_ModifyFrame_Op5_ColorBalls(benchmark::State &state) {
    Session s;
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    if (const std::string why = fixtures::unavailable("color-balls.anim"); !why.empty())
        return state.SkipWithError(why.c_str());
    ScratchDir dir;
    const Bytes file = readFile(fixtures::path("color-balls.anim"));
    OpenedFile f(s, dir, file);
    ArenaBitMap a(320, 256, 4), b(320, 256, 4);
    std::vector<void *> frames;
    if (f.image) {
        uint8_t *first = f.image + 12;
        s.IVellum->VELL_DecodePic(s.IVellum, first, a.record());
        s.IVellum->VELL_DecodePic(s.IVellum, first, b.record());
        for (void *p = s.IVellum->VELL_FindChunk(s.IVellum, first, 0); p && p < f.image + file.size();
             p = s.IVellum->VELL_FindChunk(s.IVellum, p, 0))
            frames.push_back(p);
    }
    if (frames.size() != 13) return state.SkipWithError("the animation does not walk");
    struct BitMap *buffers[2] = {a.record(), b.record()};
    for (auto _ : state)
        for (size_t k = 0; k < frames.size(); ++k)
            benchmark::DoNotOptimize(s.IVellum->VELL_ModifyFrame(s.IVellum, frames[k], buffers[(k + 1) % 2]));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.size()) * 40 * 256 * 4);
}
BENCHMARK(BM_ModifyFrame_Op5_ColorBalls)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
