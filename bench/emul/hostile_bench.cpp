// What hostile frames and bodies cost through the emulator, against legitimate ones that change
// every byte of the same 320 x 256 x 8 bitmap. The goal: no hostile frame costs more than 10
// times the legitimate full-change frame of its operation; "times_reference" gives that ratio,
// timed in the same run, on each 68k backend. The hostile frames have every plane pointer on one
// stream (tests/legacy_core/support/crafted.h).
#include <benchmark/benchmark.h>

#include "crafted.h"
#include "host/emul/unicorn/unicorn.h"
#include "session.h"

#include <algorithm>
#include <chrono>
#include <functional>

using emulbench::OpenedFile;
using emulbench::Session;
using emultest::ArenaBitMap;

namespace {

constexpr uint32_t kWidth = 320, kHeight = 256, kDepth = 8;

// The mean time of a call.
double secondsPerCall(const std::function<int32_t()> &call, benchmark::IterationCount calls) {
    const auto start = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < calls; ++i) benchmark::DoNotOptimize(call());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(calls);
}

using Cpu = host::Options::Cpu;

// The 68k stores of one call, where the backend counts them (Unicorn's write hook; the time is
// measured without it); -1 where it does not.
double storesOf(Session &s, const std::function<int32_t()> &call) {
    host::StoreCount count;
    if (!host::countStores(*s.exec->emulator(), &count)) return -1;
    call();
    host::countStores(*s.exec->emulator(), nullptr);
    return double(count.stack + count.other);
}

// Times `hostile` as the benchmark's loop, and `reference` beside it (the best of five rounds:
// the machine may be busy). The counters: the library's answer to the hostile call (1 done,
// 0 refused), the reference's time, the ratio, and the 68k stores of each call, which do not
// depend on how busy the machine is.
void measureAgainst(benchmark::State &state, Session &s, const std::function<int32_t()> &reference,
                    const std::function<int32_t()> &hostile) {
    double referenceTime = secondsPerCall(reference, 20);
    for (int round = 1; round < 5; ++round) referenceTime = std::min(referenceTime, secondsPerCall(reference, 20));
    state.counters["reference_stores"] = storesOf(s, reference);
    state.counters["stores"] = storesOf(s, hostile);
    const int32_t answer = hostile();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(hostile());
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["answer"] = answer;
    state.counters["reference_us"] = referenceTime * 1e6;
    state.counters["times_reference"] = each / referenceTime;
}

// An ANIM's second frame, ready to apply again and again to a bitmap holding its first picture.
struct Frame {
    Frame(Session &s, const Bytes &file) : session(s), opened(s, dir, file), bitmap(kWidth, kHeight, kDepth) {
        if (!opened.image) return;
        uint8_t *first = opened.image + 12;
        if (s.IVellum->VELL_DecodePic(s.IVellum, first, bitmap.record()))
            second = s.IVellum->VELL_FindChunk(s.IVellum, first, 0);
    }
    int32_t apply() { return session.IVellum->VELL_ModifyFrame(session.IVellum, second, bitmap.record()); }

    Session &session;
    ScratchDir dir;
    OpenedFile opened;
    ArenaBitMap bitmap;
    void *second = nullptr;
};

// Times `file`'s frame against the full-change frame of the same operation.
void measureFrame(benchmark::State &state, Cpu cpu, DeltaKind kind, const Bytes &file) {
    Session s(cpu);
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    const Indexed before = randomPicture(kWidth, kHeight, kDepth, 1), after = randomPicture(kWidth, kHeight, kDepth, 2);
    Frame full(s, anim({before, after}, kind));
    Frame hostile(s, file);
    if (!full.second || full.apply() != 1 || !hostile.second) return state.SkipWithError("the frames do not load");
    measureAgainst(
        state, s, [&] { return full.apply(); }, [&] { return hostile.apply(); });
}

// The most ops a column's count can say for `kind`, and the longest uniq run.
uint32_t maxOps(DeltaKind kind) {
    return kind == DeltaKind::shortInline || kind == DeltaKind::longInline ? 0xFFFF : 255;
}
uint32_t maxUniq(DeltaKind kind) { return maxOps(kind) == 255 ? 127 : 0x7FFF; }

// The column every column of the hostile frame repeats.
enum class Shape { idleFlood, idleThenRuns, runPerRow, samePerRow, skipPerRow };

RawColumn columnOf(Shape shape, DeltaKind kind) {
    const uint32_t most = std::min(maxOps(kind), kHeight);
    RawColumn runs;
    for (uint32_t row = 0; row < kHeight; row += maxUniq(kind))
        runs.push_back({RawOp::uniq, std::min(maxUniq(kind), kHeight - row)});
    switch (shape) {
    case Shape::idleFlood: return idleOps(maxOps(kind));
    case Shape::idleThenRuns: {
        RawColumn c = idleOps(std::min<uint32_t>(kHeight, maxOps(kind) - uint32_t(runs.size())));
        c.insert(c.end(), runs.begin(), runs.end());
        return c;
    }
    case Shape::runPerRow: return RawColumn(most, {RawOp::uniq, 1});
    case Shape::samePerRow: return RawColumn(most, {RawOp::same, 1});
    case Shape::skipPerRow: return RawColumn(most, {RawOp::skip, 1});
    }
    return {};
}

void BM_HostileFrame(benchmark::State &state, Cpu cpu, DeltaKind kind, Shape shape) {
    const std::vector<RawColumn> columns(rowBytesOf(kWidth) / itemBytes(kind), columnOf(shape, kind));
    measureFrame(state, cpu, kind,
                 animOfDelta(randomPicture(kWidth, kHeight, kDepth, 1), kind, sharedStreamDelta(kind, columns, 0x5A)));
}

#define HOSTILE_ON(cpu, kind, name)                                                                                    \
    BENCHMARK_CAPTURE(BM_HostileFrame, name##_idle_flood, Cpu::cpu, DeltaKind::kind, Shape::idleFlood)                 \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(BM_HostileFrame, name##_idle_then_runs, Cpu::cpu, DeltaKind::kind, Shape::idleThenRuns)          \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(BM_HostileFrame, name##_run_per_row, Cpu::cpu, DeltaKind::kind, Shape::runPerRow)                \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(BM_HostileFrame, name##_same_per_row, Cpu::cpu, DeltaKind::kind, Shape::samePerRow)              \
        ->Unit(benchmark::kMicrosecond);                                                                               \
    BENCHMARK_CAPTURE(BM_HostileFrame, name##_skip_per_row, Cpu::cpu, DeltaKind::kind, Shape::skipPerRow)              \
        ->Unit(benchmark::kMicrosecond)
#define HOSTILE(kind, name)                                                                                            \
    HOSTILE_ON(Interpreter, kind, interpreter_##name);                                                                 \
    HOSTILE_ON(Unicorn, kind, unicorn_##name)

HOSTILE(byteVertical, op5);
HOSTILE(shortSeparate, op7_short);
HOSTILE(longSeparate, op7_long);
HOSTILE(shortInline, op8_short);
HOSTILE(longInline, op8_long);

// A BODY of no-op bytes: as many as a row may hold before every row, or 15 MiB of nothing else;
// beside the same picture packed plainly.
void BM_HostileBody(benchmark::State &state, Cpu cpu, bool flood) {
    Session s(cpu);
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    const Indexed picture = randomPicture(kWidth, kHeight, kDepth, 3);
    const Bytes header = bmhd(kWidth, kHeight, kDepth, 0, 1);
    const Bytes hostile = flood ? Bytes(15u << 20, 0x80) : bodyWithNoOps(picture, rowBytesOf(kWidth));
    ScratchDir plainDir, hostileDir;
    OpenedFile plain(s, plainDir, ilbm(picture)),
        crafted(s, hostileDir, form("ILBM", {chunk("BMHD", header), chunk("BODY", hostile)}));
    ArenaBitMap bitmap(kWidth, kHeight, kDepth);
    if (!plain.image || !crafted.image) return state.SkipWithError("the pictures do not load");
    const auto decode = [&](uint8_t *image) { return s.IVellum->VELL_DecodePic(s.IVellum, image, bitmap.record()); };
    measureAgainst(
        state, s, [&] { return decode(plain.image); }, [&] { return decode(crafted.image); });
}
BENCHMARK_CAPTURE(BM_HostileBody, interpreter_no_ops_before_every_row, Cpu::Interpreter, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileBody, interpreter_no_op_flood, Cpu::Interpreter, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileBody, unicorn_no_ops_before_every_row, Cpu::Unicorn, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HostileBody, unicorn_no_op_flood, Cpu::Unicorn, true)->Unit(benchmark::kMicrosecond);

} // namespace
