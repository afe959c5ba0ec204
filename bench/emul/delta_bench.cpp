// ModifyFrame on each 68k backend for every delta operation our writer makes, on one frame
// (320 x 256 x 5, the same change as the operation-5 row of emul_bench.cpp): bytes of bitmap
// per second, and of changed bytes ("changed"), so that the operations compare directly; the
// file's size beside them.
#include <benchmark/benchmark.h>

#include "session.h"

#include "host/exec/emulator.h"
#include "tools/iffwrite/anim_writer.h"

using emulbench::Session;

namespace {

using Cpu = host::Options::Cpu;
using iffwrite::DeltaOp;

constexpr uint32_t kWidth = 320, kHeight = 256, kDepth = 5;

iffwrite::Picture toWriter(const Indexed &p) {
    iffwrite::Picture out(int(p.width), int(p.height), int(p.depth));
    out.pixels = p.pixels;
    for (const Colour &c : p.palette) out.palette.push_back({c.r, c.g, c.b});
    return out;
}

void modifyFrame(benchmark::State &state, Cpu cpu, iffwrite::DeltaOptions delta) {
    Session s(cpu);
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    const Indexed before = randomPicture(kWidth, kHeight, kDepth, 1);
    const Indexed after = changedPicture(before, 2);
    iffwrite::AnimOptions options;
    options.delta = delta;
    Bytes file;
    if (!iffwrite::writeAnim(std::vector{toWriter(before), toWriter(after)}, options, file).empty())
        return state.SkipWithError("the writer refuses the frame");
    emulbench::timeSecondFrame(state, s, file, before, after);
    state.counters["file_bytes"] = double(file.size());
}

#define DELTA_ROWS(name, ...)                                                                                          \
    BENCHMARK_CAPTURE(modifyFrame, name##_interpreter, Cpu::Interpreter, iffwrite::DeltaOptions{__VA_ARGS__})          \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(modifyFrame, name##_unicorn, Cpu::Unicorn, iffwrite::DeltaOptions{__VA_ARGS__})                  \
        ->Unit(benchmark::kMicrosecond)

DELTA_ROWS(op5, DeltaOp::byteVertical);
DELTA_ROWS(op7_long, DeltaOp::vertical, true);
DELTA_ROWS(op8_long, DeltaOp::verticalInline, true);
DELTA_ROWS(op2, DeltaOp::longDelta);
DELTA_ROWS(op3, DeltaOp::shortDelta);
DELTA_ROWS(op4_words, DeltaOp::general);
DELTA_ROWS(op4_longs, DeltaOp::general, true);
DELTA_ROWS(opJ, DeltaOp::wallPile);
DELTA_ROWS(opd, DeltaOp::counted32);
DELTA_ROWS(ope, DeltaOp::counted16);
DELTA_ROWS(opl, DeltaOp::wordList);

} // namespace
