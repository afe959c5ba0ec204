// DecodePic and ModifyFrame on the host, in bytes of bitmap written per second: a whole picture
// for DecodePic (ILBM, PBM and ACBM), the whole frame's planes for ModifyFrame (the "changed"
// counter gives the bytes the delta actually stores).
#include <benchmark/benchmark.h>

#include "guarded_bitmap.h"
#include "harness.h"
#include "support/fixtures.h"
#include "vellum_core.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 256, kDepth = 5;

// Sets up and times the DecodePic benchmarks. The width, height and depth size both the bitmap and
// the byte count, so they must match the picture in the file.
void decode(benchmark::State &state, const Bytes &file, uint32_t width, uint32_t height, uint32_t depth) {
    ServedFile f("bench.iff", file);
    OpenedImage image(f.name());
    GuardedBitMap bitmap(rowBytesOf(width), height, depth);
    // One decode before the timing shows that the file works, as the results inside the loop are
    // not checked. The test of image comes first, so a failed open never reaches DecodePic.
    if (!image || !vellum::DecodePic(image.get(), bitmap.record())) {
        state.SkipWithError("the picture does not decode");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(vellum::DecodePic(image.get(), bitmap.record()));
        // DoNotOptimize keeps only the return value alive; this makes the compiler treat the
        // bitmap's bytes as read too.
        benchmark::ClobberMemory();
    }
    // Bitmap bytes, not file bytes, so packed and plain files compare directly: 320x256x5 is 40 *
    // 256 * 5 = 51200 a pass. The 64-bit cast leads, so the product does not wrap at 32 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytesOf(width) * height * depth);
}

void BM_DecodePic_ByteRun1_320x256x5(benchmark::State &state) {
    decode(state, ilbm(randomPicture(kWidth, kHeight, kDepth, 1)), kWidth, kHeight, kDepth);
}
BENCHMARK(BM_DecodePic_ByteRun1_320x256x5);

void BM_DecodePic_Uncompressed_320x256x5(benchmark::State &state) {
    IlbmOptions plain;
    plain.byteRun1 = false;
    // The picture arguments are those of the ByteRun1 case above, so the two runs differ only in
    // the packing.
    decode(state, ilbm(randomPicture(kWidth, kHeight, kDepth, 1), plain), kWidth, kHeight, kDepth);
}
BENCHMARK(BM_DecodePic_Uncompressed_320x256x5);

// The three picture forms at the same size and depth: 8-plane ILBM, chunky PBM, contiguous ACBM.
void BM_DecodePic_Ilbm_ByteRun1_320x256x8(benchmark::State &state) {
    decode(state, ilbm(randomPicture(kWidth, kHeight, 8, 1)), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Ilbm_ByteRun1_320x256x8);

void BM_DecodePic_Ilbm_Uncompressed_320x256x8(benchmark::State &state) {
    IlbmOptions plain;
    plain.byteRun1 = false;
    decode(state, ilbm(randomPicture(kWidth, kHeight, 8, 1), plain), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Ilbm_Uncompressed_320x256x8);

void BM_DecodePic_Pbm_ByteRun1_320x256x8(benchmark::State &state) {
    decode(state, pbm(randomPicture(kWidth, kHeight, 8, 1), true), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Pbm_ByteRun1_320x256x8);

void BM_DecodePic_Pbm_Uncompressed_320x256x8(benchmark::State &state) {
    decode(state, pbm(randomPicture(kWidth, kHeight, 8, 1), false), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Pbm_Uncompressed_320x256x8);

void BM_DecodePic_Acbm_320x256x8(benchmark::State &state) {
    decode(state, acbm(randomPicture(kWidth, kHeight, 8, 1)), kWidth, kHeight, 8);
}
BENCHMARK(BM_DecodePic_Acbm_320x256x8);

void BM_DecodePic_RaytracedLores(benchmark::State &state) {
    if (const std::string why = fixtures::unavailable("raytraced-lores.iff"); !why.empty())
        return state.SkipWithError(why.c_str());
    // The size is written out, not read from the file, and gives 40 * 200 * 5 = 40000 bytes a
    // pass.
    decode(state, readFile(fixtures::path("raytraced-lores.iff")), 320, 200, 5);
}
BENCHMARK(BM_DecodePic_RaytracedLores);

void BM_ModifyFrame_Op5_320x256x5(benchmark::State &state) {
    const Indexed before = randomPicture(kWidth, kHeight, kDepth, 1);
    const Indexed after = changedPicture(before, 2);
    ServedFile f("bench.anim", anim({before, after}, DeltaKind::byteVertical));
    OpenedImage image(f.name());
    GuardedBitMap bitmap(rowBytesOf(kWidth), kHeight, kDepth);
    // The 12 bytes skipped are the outer FORM's id, size and type, which leaves the first frame's
    // own FORM; the chunk that follows it is the delta frame.
    void *second = image ? vellum::FindChunk(image.get() + 12, 0) : nullptr;
    // The order matters: a delta changes only some bytes, so the first picture must be in the
    // bitmap before it is applied.
    if (!second || !vellum::DecodePic(image.get() + 12, bitmap.record()) ||
        !vellum::ModifyFrame(second, bitmap.record())) {
        state.SkipWithError("the frame does not apply");
        return;
    }
    // Storing the same bytes again leaves the picture as it is, so every pass does the same work.
    for (auto _ : state) {
        benchmark::DoNotOptimize(vellum::ModifyFrame(second, bitmap.record()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytesOf(kWidth) * kHeight * kDepth);
    state.counters["changed"] = benchmark::Counter(double(deltaStores(before, after)) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_ModifyFrame_Op5_320x256x5);

// The shared animation's 13 delta frames, applied in turn with double buffering.
void BM_ModifyFrame_Op5_ColorBalls(benchmark::State &state) {
    if (const std::string why = fixtures::unavailable("color-balls.anim"); !why.empty())
        return state.SkipWithError(why.c_str());
    ServedFile f("balls.anim", readFile(fixtures::path("color-balls.anim")));
    OpenedImage image(f.name());
    GuardedBitMap a(40, 256, 4), b(40, 256, 4);
    std::vector<void *> frames;
    if (image) {
        uint8_t *first = image.get() + 12;
        // Both buffers start from the first picture, because with double buffering a delta builds
        // on the frame shown two steps earlier.
        vellum::DecodePic(first, a.record());
        vellum::DecodePic(first, b.record());
        // Starts after the first frame, so only deltas are collected, and stops at a null or at
        // the end of the file's bytes.
        for (void *p = vellum::FindChunk(first, 0); p && p < image.get() + f.bytes().size();
             p = vellum::FindChunk(p, 0))
            frames.push_back(p);
    }
    // Also catches a failed open, which leaves the list empty.
    if (frames.size() != 13) {
        state.SkipWithError("the animation does not walk");
        return;
    }
    BitMap *buffers[2] = {a.record(), b.record()};
    for (auto _ : state) {
        // Frame 0 goes to b, frame 1 to a, and so on to frame 12, again b. The buffers are not
        // decoded afresh between passes, so the time is ModifyFrame's alone.
        for (size_t k = 0; k < frames.size(); ++k)
            benchmark::DoNotOptimize(vellum::ModifyFrame(frames[k], buffers[(k + 1) % 2]));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames.size()) * 40 * 256 * 4);
}
BENCHMARK(BM_ModifyFrame_Op5_ColorBalls);

// One small delta frame of an animation whose first frame holds `range(0)` empty chunks before
// its BMHD, which the frame takes its size from: a frame's cost is its own data's, however many
// chunks the first frame holds.
void BM_ModifyFrame_AfterEmptyChunks(benchmark::State &state) {
    constexpr uint32_t width = 32, height = 8, depth = 2;
    const Indexed before = randomPicture(width, height, depth, 5);
    const Indexed after = changedPicture(before, 6);
    // Offset 24 lies past two 12-byte FORM headers, where the first frame's chunks begin; 0 and 12
    // are where those FORMs start, whose sizes must cover the chunks put in.
    const Bytes file = withEmptyChunks(anim({before, after}, DeltaKind::byteVertical), 24, {0, 12},
                                       uint32_t(state.range(0)));
    ServedFile f("empty.anim", file);
    OpenedImage image(f.name());
    GuardedBitMap bitmap(rowBytesOf(width), height, depth);
    // This step over the padded first frame happens once, outside the timed loop.
    void *second = image ? vellum::FindChunk(image.get() + 12, 0) : nullptr;
    if (!second || !vellum::DecodePic(image.get() + 12, bitmap.record()) ||
        !vellum::ModifyFrame(second, bitmap.record()))
        return state.SkipWithError("the frame does not apply");
    for (auto _ : state) {
        benchmark::DoNotOptimize(vellum::ModifyFrame(second, bitmap.record()));
        benchmark::ClobberMemory();
    }
    // The label sets the file's size beside the time, which should stay level as the size grows.
    state.SetLabel(std::to_string(file.size()) + " bytes");
}
// Zero chunks is the baseline; at 8 bytes for an empty chunk, the largest case adds 8000000 bytes.
BENCHMARK(BM_ModifyFrame_AfterEmptyChunks)->Arg(0)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
