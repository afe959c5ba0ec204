// Composing one monitor picture, as the window backend does 50 times a second (goal: under
// 1 ms each, so the display costs under 5% of one core).
#include "host/display/compositor.h"

#include "planes.h"

#include <graphics/view.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace host::display;

namespace {

// Planes of random pixel values (the worst case for nothing: every pixel differs).
struct Screen {
    // field keeps raw pointers into planes and into the buffer of registers, so both must outlive
    // its use and registers must not be resized. In a copied Screen, field would still point at
    // the first one's registers.
    TestPlanes planes;
    std::vector<uint16_t> registers;
    Playfield field;

    Screen(unsigned width, unsigned height, unsigned depth, uint16_t modes)
        : planes(randomRows(width, height, depth), depth), registers(256) {
        // The multiplier is odd, so the 256 entries all differ in their low 12 bits: entry 1 is
        // 0x137, entry 14 is 0x1102 cut to 0x102.
        for (unsigned i = 0; i < 256; ++i) registers[i] = uint16_t((i * 0x137) & 0xFFF);
        for (unsigned k = 0; k < depth; ++k) field.planes[k] = planes.pointers[k];
        field.bytesPerRow = planes.bytesPerRow;
        field.width = width;
        field.height = height;
        field.depth = depth;
        field.modes = modes;
        field.registers = registers.data();
    }
    static std::vector<std::vector<unsigned>> randomRows(unsigned width, unsigned height, unsigned depth) {
        // The fixed seed gives the same picture on every run.
        std::mt19937 random(1);
        std::vector<std::vector<unsigned>> rows(height, std::vector<unsigned>(width));
        for (auto &row : rows)
            for (unsigned &v : row) v = random() & ((1u << depth) - 1);
        return rows;
    }
};

void compose(benchmark::State &state, unsigned width, unsigned height, unsigned depth, uint16_t modes) {
    Screen screen(width, height, depth, modes);
    // The monitor is the same for all four cases and alone sets the size of frame; width and
    // height describe only the playfield.
    Monitor monitor = Monitor::forDisplay(640, 256);
    std::vector<Rgb> frame(monitor.pixels());
    for (auto _ : state) {
        composeMonitor(monitor, &screen.field, 0, 0, frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    // Items are playfield pixels, not monitor pixels: 320 x 256 counts 81920 a pass.
    state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

void Lores320x256x5(benchmark::State &state) { compose(state, 320, 256, 5, 0); }
void Ham8Hires640x512(benchmark::State &state) { compose(state, 640, 512, 8, HAM | HIRES | LACE); }
void Ham6Lores320x256(benchmark::State &state) { compose(state, 320, 256, 6, HAM); }
// Six planes give values 0 to 63, of which 32 and up show colours 0 to 31 at half brightness.
void HalfBrite352x283(benchmark::State &state) { compose(state, 352, 283, 6, EXTRA_HALFBRITE); }

BENCHMARK(Lores320x256x5)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ham8Hires640x512)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ham6Lores320x256)->Unit(benchmark::kMicrosecond);
BENCHMARK(HalfBrite352x283)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
