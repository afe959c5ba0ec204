// What a 68k-to-host translator would gain over the interpreter, on the loop that costs the most
// in flipbook: the op walk of one column of an op-5 delta (skips and short runs of unique bytes,
// as the 68k library's compiled loop has it, without its same-byte and long-run paths). Four ways:
//   OpLoop/interpreter, OpLoop/unicorn   the 68k code on each backend
//   OpLoop/translated  the same instructions as a block translator would emit them: 68k registers in
//                      host locals, every load and store checked as the interpreter checks it, and
//                      the condition codes worked out only where a branch reads them
//   OpLoop/native      the walk in plain C++ (no checks): the bound a translator tends to
// ns_per_instruction counts the 68k instructions of the walk (16 a skip, 33 a run of two bytes).
#include <benchmark/benchmark.h>

#include "code68k.h"
#include "host/emul/gate/emulator_choice.h"
#include "host/emul/interpreter/m68k_cpu.h"
#include "host/exec/arena.h"
#include "host/exec/emulator.h"

#include <string.h>
#include <sys/mman.h>

#include <vector>

namespace {

using Cpu = host::Options::Cpu;
namespace m68k = host::emul::m68k;

// The loop, its registers: A2 the ops, D5 their count, D6 the end of the data, A4 the column's
// first byte, D7 the stride, D4 the rows left; D0 = 1 when every op was applied, else 0.
//   loop: movea.l a2,a3 / move.b (a3)+,d0 / clr.l d3 / move.b d0,d3 / beq.w fail / bpl.s skip
//         move.b d0,d1 / andi.b #127,d1 / moveq #127,d3 / and.l d0,d3 / cmp.l d3,d4 / bcs.s fail
//         move.l d6,d0 / sub.l a3,d0 / cmp.l d3,d0 / bcs.s fail / cmpi.b #2,d1 / bhi.w fail
//         tst.b d1 / beq.s 1f / move.b 1(a2),(a4) / lea (0,a4,d7.l),a0 / cmpi.b #2,d1 / bne.s 1f
//         move.b 2(a2),(a0)
//   1:    lea (0,a3,d3.l),a2 / sub.l d3,d4 / muls.l d7,d3 / adda.l d3,a4 / subq.l #1,d5 / beq.s done
//   next: cmp.l a2,d6 / bne.s loop
//   fail: moveq #0,d0 / rts
//   skip: cmp.l d3,d4 / bcs.s fail / movea.l a3,a2 / sub.l d3,d4 / muls.l d7,d3 / adda.l d3,a4
//         subq.l #1,d5 / bne.s next
//   done: moveq #1,d0 / rts
const std::vector<uint16_t> kOpLoop = {
    0x264a, 0x101b, 0x4283, 0x1600, 0x6700, 0x004c, 0x6a4c, 0x1200, 0x0201, 0x007f, 0x767f, 0xc680, 0xb883, 0x653a,
    0x2006, 0x908b, 0xb083, 0x6532, 0x0c01, 0x0002, 0x6200, 0x002c, 0x4a01, 0x6712, 0x18aa, 0x0001, 0x41f4, 0x7800,
    0x0c01, 0x0002, 0x6604, 0x10aa, 0x0002, 0x45f3, 0x3800, 0x9883, 0x4c07, 0x3800, 0xd9c3, 0x5385, 0x671a, 0xbc8a,
    0x66aa, 0x7000, 0x4e75, 0xb883, 0x65f8, 0x244b, 0x9883, 0x4c07, 0x3800, 0xd9c3, 0x5385, 0x66e6, 0x7001, 0x4e75};

constexpr uint32_t kStride = 8, kPairs = 2000;
constexpr unsigned kSkipInstructions = 16, kRunInstructions = 33;

// A column of kPairs (skip 1-14 rows, then 2 unique bytes) and the bitmap it lands in, in the arena.
struct Column {
    uint32_t ops = 0, end = 0, bitmap = 0, rows = 0;
    uint64_t instructions = 0;
    Column() {
        host::arena::map();
        std::vector<uint8_t> bytes;
        uint32_t seed = 12345;
        for (uint32_t i = 0; i < kPairs; ++i) {
            seed = seed * 1103515245 + 12345;
            const uint8_t skip = uint8_t(1 + (seed >> 16) % 14);
            bytes.insert(bytes.end(), {skip, 0x82, uint8_t(seed >> 8), uint8_t(seed >> 24)});
            rows += skip + 2;
        }
        instructions = uint64_t(kPairs) * (kSkipInstructions + kRunInstructions);
        void *data = host::arena::alloc(uint32_t(bytes.size()));
        void *picture = host::arena::alloc(rows * kStride);
        if (!data || !picture) abort();
        memcpy(data, bytes.data(), bytes.size());
        memset(picture, 0, rows * kStride);
        ops = host::arena::address(data);
        end = ops + uint32_t(bytes.size());
        bitmap = host::arena::address(picture);
    }
    ~Column() {
        host::arena::free(host::arena::pointer(ops));
        host::arena::free(host::arena::pointer(bitmap));
    }
    void load(uint32_t *r) const {
        r[5] = 2 * kPairs, r[6] = end, r[7] = kStride, r[4] = rows;
        r[10] = ops, r[12] = bitmap;
    }
    uint8_t *picture() const { return static_cast<uint8_t *>(host::arena::pointer(bitmap)); }
};

void perInstruction(benchmark::State &state, const Column &column) {
    state.counters["ns_per_instruction"] = benchmark::Counter(double(state.iterations()) * double(column.instructions),
                                                              benchmark::Counter::kIsRate |
                                                                  benchmark::Counter::kInvert);
}

// One walk of kOpLoop on a backend: 1 when it applied every op.
uint32_t emulate(host::Emulator68k &emulator, const emultest::Code68k &code, const Column &column,
                 EmulatorRegisters &regs) {
    regs = emultest::freshRegisters(emulator);
    column.load(regs.R);
    return emultest::call(emulator, code.address(), 0, regs);
}

void BM_OpLoop_Emulated(benchmark::State &state, Cpu cpu) {
    Column column;
    auto emulator = host::makeEmulator(cpu);
    emultest::Code68k code(kOpLoop);
    EmulatorRegisters regs;
    for (auto _ : state)
        if (emulate(*emulator, code, column, regs) != 1) return state.SkipWithError("the walk fails");
    perInstruction(state, column);
}
BENCHMARK_CAPTURE(BM_OpLoop_Emulated, interpreter, Cpu::Interpreter);
BENCHMARK_CAPTURE(BM_OpLoop_Emulated, unicorn, Cpu::Unicorn);

// The translator's output for kOpLoop, written by hand: one host statement or two per 68k
// instruction, the flags of each compare read straight off its operands by the branch after it.
// MULS.L's V and the flags nothing reads are not worked out; the ones left at the end are.
uint32_t translatedOpLoop(m68k::Cpu &c) {
    uint32_t d0 = c.r[0], d1 = c.r[1], d3 = c.r[3], d4 = c.r[4], d5 = c.r[5], d6 = c.r[6], d7 = c.r[7];
    uint32_t a0 = c.r[8], a2 = c.r[10], a3 = c.r[11], a4 = c.r[12];
    uint32_t result;
    for (;;) {
        a3 = a2;
        d0 = (d0 & ~0xFFu) | m68k::read<m68k::kByte>(c, a3);
        a3 += 1;
        d3 = d0 & 0xFF;
        if (d3 == 0) goto fail;
        if (d3 & 0x80) {
            d1 = (d1 & ~0xFFu) | (d0 & 0x7F);
            d3 = d0 & 127;
            if (d4 < d3) goto fail;
            d0 = d6 - a3;
            if (d0 < d3) goto fail;
            if ((d1 & 0xFF) > 2) goto fail;
            if ((d1 & 0xFF) != 0) {
                m68k::write<m68k::kByte>(c, a4, m68k::read<m68k::kByte>(c, a2 + 1));
                a0 = a4 + d7;
                if ((d1 & 0xFF) == 2) m68k::write<m68k::kByte>(c, a0, m68k::read<m68k::kByte>(c, a2 + 2));
            }
            a2 = a3 + d3;
            d4 -= d3;
            d3 = uint32_t(int32_t(d3) * int32_t(d7));
            a4 += d3;
            if (--d5 == 0) goto done;
        } else {
            if (d4 < d3) goto fail;
            a2 = a3;
            d4 -= d3;
            d3 = uint32_t(int32_t(d3) * int32_t(d7));
            a4 += d3;
            if (--d5 == 0) goto done;
        }
        if (d6 == a2) goto fail;
    }
fail:
    result = 0;
    goto out;
done:
    result = 1;
out:
    d0 = result;
    m68k::setLogic<m68k::kLong>(c, d0);
    c.r[0] = d0, c.r[1] = d1, c.r[3] = d3, c.r[4] = d4, c.r[5] = d5, c.r[6] = d6, c.r[7] = d7;
    c.r[8] = a0, c.r[10] = a2, c.r[11] = a3, c.r[12] = a4;
    return result;
}

void BM_OpLoop_Translated(benchmark::State &state) {
    Column column;
    // The store check's line map, all clear: no code lies in the picture.
    void *lines = mmap(nullptr, host::arena::kSize >> m68k::kCodeLineShift, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (lines == MAP_FAILED) return state.SkipWithError("no line map");
    m68k::Cpu c;
    m68k::Op here;
    c.current = &here;
    c.codeLines = static_cast<const uint8_t *>(lines);
    for (auto _ : state) {
        column.load(c.r);
        if (translatedOpLoop(c) != 1) return state.SkipWithError("the walk fails");
    }
    perInstruction(state, column);
    munmap(lines, host::arena::kSize >> m68k::kCodeLineShift);
    // The figure stands only for a translation that does what the 68k code does.
    const size_t bytes = column.rows * kStride;
    const std::vector<uint8_t> translated(column.picture(), column.picture() + bytes);
    memset(column.picture(), 0, bytes);
    auto interpreter = host::makeEmulator(Cpu::Interpreter);
    emultest::Code68k code(kOpLoop);
    EmulatorRegisters regs;
    emulate(*interpreter, code, column, regs);
    if (memcmp(regs.R, c.r, 15 * sizeof c.r[0]) != 0 || memcmp(translated.data(), column.picture(), bytes) != 0)
        state.SkipWithError("the translation does not do what the 68k code does");
}
BENCHMARK(BM_OpLoop_Translated);

void BM_OpLoop_Native(benchmark::State &state) {
    Column column;
    for (auto _ : state) {
        const uint8_t *op = static_cast<const uint8_t *>(host::arena::pointer(column.ops));
        const uint8_t *end = static_cast<const uint8_t *>(host::arena::pointer(column.end));
        uint8_t *to = column.picture();
        uint32_t left = column.rows;
        for (uint32_t n = 2 * kPairs; n && op < end; --n) {
            const uint32_t code = *op++;
            if (code == 0) break;
            const uint32_t count = code & 0x7F;
            if (count > left) break;
            if (code & 0x80) {
                if (count > uint32_t(end - op) || count > 2) break;
                for (uint32_t i = 0; i < count; ++i) to[i * kStride] = op[i];
                op += count;
            }
            left -= count;
            to += count * kStride;
        }
        benchmark::DoNotOptimize(to);
    }
    perInstruction(state, column);
}
BENCHMARK(BM_OpLoop_Native);

} // namespace
