// The module's own cost per call: a forwarded call against a direct call of a plain function.
//
// "Forwarded, stand-in exec": the module routine with an EmulateTags that returns at once, so
// what is measured is the routine itself (frame, request, save and restore, the indirect call).
// "Forwarded, hosted exec": the same through the hosted exec's EmulateTags (request parsing,
// register loads) with a backend that returns at once.
#include "fake_exec.h"
#include "host/exec/arena.h"
#include "host/exec/emulator.h"
#include "host/exec/exec.h"
#include "module.h"

#include <benchmark/benchmark.h>

namespace {

__attribute__((noinline)) LONG PlainFunction(struct VellumIFace *Self) {
    benchmark::DoNotOptimize(Self);
    return 0;
}

void DirectCall(benchmark::State &state) {
    struct VellumIFace record {};
    LONG (*volatile call)(struct VellumIFace *) = PlainFunction;
    for (auto _ : state) benchmark::DoNotOptimize(call(&record));
}
BENCHMARK(DirectCall);

void ForwardedStandInExec(benchmark::State &state) {
    FakeExec exec;
    struct VellumIFace record;
    exec.makeRecord(record, 0x10012340);
    exec.iface.EmulateTags = [](struct ExecIFace *, APTR, const ULONG *request) -> ULONG { return request[1]; };
    for (auto _ : state) benchmark::DoNotOptimize(record.VELL_IFFError(&record));
}
BENCHMARK(ForwardedStandInExec);

void ForwardedStandInExecEightArguments(benchmark::State &state) {
    FakeExec exec;
    struct VellumIFace record;
    exec.makeRecord(record, 0x10012340);
    exec.iface.EmulateTags = [](struct ExecIFace *, APTR, const ULONG *request) -> ULONG { return request[1]; };
    for (auto _ : state)
        benchmark::DoNotOptimize(record.VELL_SaveClip(&record, nullptr, nullptr, nullptr, 0, 1, 2, 3, 4));
}
BENCHMARK(ForwardedStandInExecEightArguments);

class ReturnAtOnce : public host::Emulator68k {
  public:
    void initRegisters(EmulatorRegisters &) override {}
    bool loadLibrary(const std::string &, host::LoadedLibrary &, std::string &) override { return false; }
    host::EmulatorOutcome run(const host::EmulatorRequest &request, EmulatorRegisters &) override {
        return host::EmulatorOutcome{request.loadCount, nullptr};
    }
};

void ForwardedHostedExec(benchmark::State &state) {
    host::arena::map();
    host::Exec exec(std::make_unique<ReturnAtOnce>());
    FakeExec stand;
    struct VellumIFace record;
    stand.makeRecord(record, 0x10012340);
    record.Data.IExecPrivate = exec.iface();
    for (auto _ : state) benchmark::DoNotOptimize(record.VELL_IFFError(&record));
}
BENCHMARK(ForwardedHostedExec);

} // namespace

BENCHMARK_MAIN();
