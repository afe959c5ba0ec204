// One read of CIA-A's port as a program makes it, on each way of the port: a plain load of the
// readable page (the default), a byte load that the fault handler answers itself (the counted
// way: button_after=, trace=), and on x86-64 the long way that any other access takes there (the
// page made readable, the instruction single-stepped, the page taken away again).
#include "host/display/cia.h"

#include <hardware/cia.h>

#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <string>

namespace {

bool installed(bool counted) {
    std::string error;
    if (host::display::cia::install(host::display::cia::Buttons{false, -1, counted}, error)) return true;
    fprintf(stderr, "bench_cia: %s\n", error.c_str());
    return false;
}

// What flipbook's button test compiles to: movzx on x86-64, ldrb on 64-bit ARM.
void readPort(benchmark::State &state, bool counted) {
    if (!installed(counted)) return state.SkipWithError("no CIA-A page");
    for (auto _ : state) {
        uint8_t value = *(volatile uint8_t *)CIAA_PRA_ADDRESS;
        benchmark::DoNotOptimize(value);
    }
    host::display::cia::uninstall();
}

void Plain(benchmark::State &state) { readPort(state, false); }
void Counted(benchmark::State &state) { readPort(state, true); }
BENCHMARK(Plain)->Unit(benchmark::kNanosecond);
BENCHMARK(Counted)->Unit(benchmark::kMicrosecond);

#if defined(__x86_64__)
// A test of the byte in memory: not a load into a register, so the long way.
void SingleStepped(benchmark::State &state) {
    if (!installed(true)) return state.SkipWithError("no CIA-A page");
    for (auto _ : state) {
        uint8_t clear;
        asm volatile("testb $0x40, 0xbfe001\n\tsetz %0" : "=r"(clear) : : "memory", "cc");
        benchmark::DoNotOptimize(clear);
    }
    host::display::cia::uninstall();
}
BENCHMARK(SingleStepped)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
