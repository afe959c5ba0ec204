// The 68k library on each 68k backend (name/interpreter, name/unicorn): one call's round trip,
// decoding speed in bytes of bitmap written per second, and the CPU alone (ns per instruction,
// per load and per store, from loops of known length). The pictures are the ones the host
// build's benchmark of the same core uses (bench/legacy_core), so the figures compare directly.
#include <benchmark/benchmark.h>

#include "session.h"

#include "code68k.h"
#include "host/exec/emulator.h"
#include "support/fixtures.h"
#include "support/iff_read.h"

#include <cstdlib>

using emulbench::OpenedFile;
using emulbench::Session;
using emultest::ArenaBitMap;

namespace {

using Cpu = host::Options::Cpu;

constexpr uint32_t kWidth = 320, kHeight = 256, kDepth = 5;

// The whole path: module, EmulateTags, backend, the library's routine, and back.
void BM_IFFError_WholePath(benchmark::State &state, Cpu cpu) {
    // The backend, the library and its interface are all set up here, outside the timed loop, so
    // the figure holds the call alone.
    Session s(cpu);
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    for (auto _ : state) benchmark::DoNotOptimize(s.IVellum->VELL_IFFError(s.IVellum));
}
BENCHMARK_CAPTURE(BM_IFFError_WholePath, interpreter, Cpu::Interpreter);
BENCHMARK_CAPTURE(BM_IFFError_WholePath, unicorn, Cpu::Unicorn);

// The backend alone: the request as EmulateTags hands it over.
void BM_IFFError_BackendOnly(benchmark::State &state, Cpu cpu) {
    Session s(cpu);
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    host::RegisterLoad a6{host::A6, host::arena::address(s.base)};
    // The routine is named by its offset from the library base, negative because an Amiga
    // library's jump table lies below its base. The request holds a pointer to the local a6, which
    // therefore has to live until the last run.
    host::EmulatorRequest request{host::arena::address(s.base), -78, &a6, 1};
    // These are exec's own registers, not a copy: what a run leaves in them is there when the next
    // one starts.
    EmulatorRegisters &regs = *s.exec->base()->EmulatorRegs;
    host::Emulator68k &emulator = *s.exec->emulator();
    for (auto _ : state) {
        // Amiga library routines expect their base in A6. Setting it on each pass makes the start
        // the same whatever the run before left there.
        regs.R[host::A6] = a6.value;
        benchmark::DoNotOptimize(emulator.run(request, regs));
    }
}
BENCHMARK_CAPTURE(BM_IFFError_BackendOnly, interpreter, Cpu::Interpreter);
BENCHMARK_CAPTURE(BM_IFFError_BackendOnly, unicorn, Cpu::Unicorn);

void decode(benchmark::State &state, Cpu cpu, const Bytes &file, uint32_t width, uint32_t height, uint32_t depth) {
    emulbench::DecodeScene scene(cpu, file, width, height, depth);
    if (!scene.ready) return state.SkipWithError("the picture does not decode");
    for (auto _ : state) benchmark::DoNotOptimize(scene.decode());
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytesOf(width) * height * depth);
}

void BM_DecodePic_ByteRun1_320x256x5(benchmark::State &state, Cpu cpu) {
    decode(state, cpu, ilbm(randomPicture(kWidth, kHeight, kDepth, 1)), kWidth, kHeight, kDepth);
}
BENCHMARK_CAPTURE(BM_DecodePic_ByteRun1_320x256x5, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_ByteRun1_320x256x5, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Uncompressed_320x256x5(benchmark::State &state, Cpu cpu) {
    IlbmOptions plain;
    // The picture has the same size and seed as in the ByteRun1 case, so the two figures differ by
    // the packing alone.
    plain.byteRun1 = false;
    decode(state, cpu, ilbm(randomPicture(kWidth, kHeight, kDepth, 1), plain), kWidth, kHeight, kDepth);
}
BENCHMARK_CAPTURE(BM_DecodePic_Uncompressed_320x256x5, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_Uncompressed_320x256x5, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

// The three picture forms at the same size and depth: 8-plane ILBM, chunky PBM, contiguous ACBM.
void BM_DecodePic_Ilbm_ByteRun1_320x256x8(benchmark::State &state, Cpu cpu) {
    // The depth is a plain 8 here and in the other picture-form cases, not kDepth, because a PBM
    // pixel is a whole byte. Each form then fills 40 * 256 * 8 = 81920 bytes of bitmap.
    decode(state, cpu, ilbm(randomPicture(kWidth, kHeight, 8, 1)), kWidth, kHeight, 8);
}
BENCHMARK_CAPTURE(BM_DecodePic_Ilbm_ByteRun1_320x256x8, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_Ilbm_ByteRun1_320x256x8, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Ilbm_Uncompressed_320x256x8(benchmark::State &state, Cpu cpu) {
    IlbmOptions plain;
    plain.byteRun1 = false;
    decode(state, cpu, ilbm(randomPicture(kWidth, kHeight, 8, 1), plain), kWidth, kHeight, 8);
}
BENCHMARK_CAPTURE(BM_DecodePic_Ilbm_Uncompressed_320x256x8, interpreter, Cpu::Interpreter)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_Ilbm_Uncompressed_320x256x8, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Pbm_ByteRun1_320x256x8(benchmark::State &state, Cpu cpu) {
    decode(state, cpu, pbm(randomPicture(kWidth, kHeight, 8, 1), true), kWidth, kHeight, 8);
}
BENCHMARK_CAPTURE(BM_DecodePic_Pbm_ByteRun1_320x256x8, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_Pbm_ByteRun1_320x256x8, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Pbm_Uncompressed_320x256x8(benchmark::State &state, Cpu cpu) {
    // The last argument of pbm turns the packing off. The pixels still have to be spread from
    // bytes over eight planes, which the ILBM and ACBM cases do not need.
    decode(state, cpu, pbm(randomPicture(kWidth, kHeight, 8, 1), false), kWidth, kHeight, 8);
}
BENCHMARK_CAPTURE(BM_DecodePic_Pbm_Uncompressed_320x256x8, interpreter, Cpu::Interpreter)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_Pbm_Uncompressed_320x256x8, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_Acbm_320x256x8(benchmark::State &state, Cpu cpu) {
    decode(state, cpu, acbm(randomPicture(kWidth, kHeight, 8, 1)), kWidth, kHeight, 8);
}
BENCHMARK_CAPTURE(BM_DecodePic_Acbm_320x256x8, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_Acbm_320x256x8, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

void BM_DecodePic_RaytracedLores(benchmark::State &state, Cpu cpu) {
    if (const std::string why = fixtures::unavailable("raytraced-lores.iff"); !why.empty())
        return state.SkipWithError(why.c_str());
    // The size is written out by hand and has to agree with the fixture, as both the bitmap and
    // the byte count come from it: 40 * 200 * 5 = 40000 bytes a pass.
    decode(state, cpu, readFile(fixtures::path("raytraced-lores.iff")), 320, 200, 5);
}
BENCHMARK_CAPTURE(BM_DecodePic_RaytracedLores, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_RaytracedLores, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

// The ILBM picture that $VELLUM_BENCH_ILBM names, sized by its BMHD: for a comparison with another
// decoder on the same file (bench/emul/decode_vs_ilbmtoppm.sh).
void BM_DecodePic_File(benchmark::State &state, Cpu cpu) {
    const char *path = std::getenv("VELLUM_BENCH_ILBM");
    if (!path) return state.SkipWithError("VELLUM_BENCH_ILBM names no picture");
    const Bytes file = readFile(path);
    const std::optional<IffChunk> bmhd = firstChunk(file, 0, id4("BMHD"));
    if (!bmhd || bmhd->length < 20 || bmhd->contents() + 20 > file.size())
        return state.SkipWithError("the picture has no BMHD");
    const uint8_t *h = file.data() + bmhd->contents();
    decode(state, cpu, file, uint32_t(h[0] << 8 | h[1]), uint32_t(h[2] << 8 | h[3]), h[8]);
}
BENCHMARK_CAPTURE(BM_DecodePic_File, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodePic_File, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

void BM_ModifyFrame_Op5_320x256x5(benchmark::State &state, Cpu cpu) {
    Session s(cpu);
    if (!s.IVellum) return state.SkipWithError("vellum.library does not open");
    const Indexed before = randomPicture(kWidth, kHeight, kDepth, 1);
    const Indexed after = changedPicture(before, 2);
    emulbench::timeSecondFrame(state, s, anim({before, after}, DeltaKind::byteVertical), before, after);
}
BENCHMARK_CAPTURE(BM_ModifyFrame_Op5_320x256x5, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModifyFrame_Op5_320x256x5, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

// The shared animation's 13 delta frames in turn, double-buffered.
void BM_ModifyFrame_Op5_ColorBalls(benchmark::State &state, Cpu cpu) {
    if (const std::string why = fixtures::unavailable("color-balls.anim"); !why.empty())
        return state.SkipWithError(why.c_str());
    emulbench::ColorBallsScene scene(cpu, fixtures::path("color-balls.anim"));
    if (!scene.ready) return state.SkipWithError("the animation does not walk");
    for (auto _ : state) scene.play();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.frames.size()) * 40 * 256 * 4);
}
BENCHMARK_CAPTURE(BM_ModifyFrame_Op5_ColorBalls, interpreter, Cpu::Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ModifyFrame_Op5_ColorBalls, unicorn, Cpu::Unicorn)->Unit(benchmark::kMicrosecond);

// The CPU alone: a loop of 1000 passes over a body, timed per instruction of the body. The
// difference between the loops with stores or loads and the one without gives their cost.
//   move.w #999,d7 / body / dbra d7,body / rts
void loop(benchmark::State &state, Cpu cpu, std::vector<uint16_t> body, unsigned instructions) {
    // There is no Session here to map the arena, so it is done by hand, before anything is
    // allocated from it.
    host::arena::map();
    auto emulator = host::makeEmulator(cpu);
    void *data = host::arena::alloc(4096);
    // dbra leaves the loop when the counter goes from 0 to -1, so 999 gives 1000 passes. The body
    // must leave d7 alone, and a0 too if it uses memory.
    std::vector<uint16_t> words = {0x3E3C, 999};
    words.insert(words.end(), body.begin(), body.end());
    words.push_back(0x51CF); // dbra d7
    // The displacement counts from the word after the dbra opcode, back over that opcode and the
    // body. A body of 8 words gives -18, one of 23 words gives -48.
    words.push_back(uint16_t(-2 * int(body.size()) - 2));
    words.push_back(0x4E75);
    emultest::Code68k code(words);
    EmulatorRegisters regs = emultest::freshRegisters(*emulator);
    for (auto _ : state) {
        // Only A0 is set again on each pass; the data registers carry on from the call before,
        // which is harmless because no branch depends on them.
        regs.R[host::A0] = host::arena::address(data);
        emultest::call(*emulator, code.address(), 0, regs);
    }
    // The added 1 is the dbra, so 8 instructions count as 9000 a call. The opening move, the rts
    // and the call itself are left out and spread thinly over the rest. kIsRate with kInvert turns
    // the count into time per instruction.
    state.counters["ns_per_instruction"] = benchmark::Counter(double(state.iterations()) * 1000 * (instructions + 1),
                                                              benchmark::Counter::kIsRate |
                                                                  benchmark::Counter::kInvert);
    host::arena::free(data);
}

// add.l d1,d0; sub.l d2,d3; and.l d4,d5; or.l d6,d1; cmp.l d0,d3; addq.l #1,d2; move.l d3,d4; lsl.l #1,d5
const std::vector<uint16_t> kRegisterBody = {0xD081, 0x9682, 0xCA84, 0x8286, 0xB680, 0x5282, 0x2803, 0xE38D};

// The number is instructions, not words; here the two agree, as each instruction of this body is
// one word long.
void BM_Cpu_RegisterInstructions(benchmark::State &state, Cpu cpu) { loop(state, cpu, kRegisterBody, 8); }
BENCHMARK_CAPTURE(BM_Cpu_RegisterInstructions, interpreter, Cpu::Interpreter);
BENCHMARK_CAPTURE(BM_Cpu_RegisterInstructions, unicorn, Cpu::Unicorn);

// The same with eight stores: move.l d0,(a0) ... move.l d0,28(a0)
void BM_Cpu_Stores(benchmark::State &state, Cpu cpu) {
    std::vector<uint16_t> body = kRegisterBody;
    body.push_back(0x2080);
    // These seven stores take two words each, opcode and offset, so the body is 8 + 1 + 14 = 23
    // words but 16 instructions. With S and R the figures of this loop and the register loop, a
    // store costs (17 * S - 9 * R) / 8.
    for (uint16_t d = 4; d < 32; d += 4) body.insert(body.end(), {0x2140, d});
    loop(state, cpu, body, 16);
}
BENCHMARK_CAPTURE(BM_Cpu_Stores, interpreter, Cpu::Interpreter);
BENCHMARK_CAPTURE(BM_Cpu_Stores, unicorn, Cpu::Unicorn);

// The same with eight loads: move.l (a0),d1 ... move.l 28(a0),d1
void BM_Cpu_Loads(benchmark::State &state, Cpu cpu) {
    std::vector<uint16_t> body = kRegisterBody;
    body.push_back(0x2210);
    // Offsets 4 to 28 keep the loads within the first 32 bytes of the data block. Its contents are
    // not set, and the values read do not alter the path through the loop.
    for (uint16_t d = 4; d < 32; d += 4) body.insert(body.end(), {0x2228, d});
    loop(state, cpu, body, 16);
}
BENCHMARK_CAPTURE(BM_Cpu_Loads, interpreter, Cpu::Interpreter);
BENCHMARK_CAPTURE(BM_Cpu_Loads, unicorn, Cpu::Unicorn);

} // namespace

BENCHMARK_MAIN();
