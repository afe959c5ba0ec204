// One read of CIA-A's port as a program makes it: a byte load that the fault handler answers
// itself, against the long way that every other access takes (the page made readable, the
// instruction single-stepped, the page taken away again), which byte loads took before.
#include "host/display/cia.h"

#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <string>

namespace {

bool installed() {
    static bool ok = [] {
        std::string error;
        if (host::display::cia::install(host::display::cia::Buttons{}, error)) return true;
        fprintf(stderr, "bench_cia: %s\n", error.c_str());
        return false;
    }();
    return ok;
}

// What flipbook's button test compiles to.
void ByteLoad(benchmark::State &state) {
    if (!installed()) return state.SkipWithError("no CIA-A page");
    for (auto _ : state) {
        uint32_t value;
        asm volatile("movzbl 0xbfe001, %0" : "=r"(value) : : "memory");
        benchmark::DoNotOptimize(value);
    }
}

// A test of the byte in memory: not a load into a register, so the long way.
void SingleStepped(benchmark::State &state) {
    if (!installed()) return state.SkipWithError("no CIA-A page");
    for (auto _ : state) {
        uint8_t clear;
        asm volatile("testb $0x40, 0xbfe001\n\tsetz %0" : "=r"(clear) : : "memory", "cc");
        benchmark::DoNotOptimize(clear);
    }
}

BENCHMARK(ByteLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(SingleStepped)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
