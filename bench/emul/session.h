// The 68k library as a program has it: exec with a 68k backend, vellum.library and its "main"
// interface; files opened by the library from a scratch folder.
#ifndef BENCH_EMUL_SESSION_H
#define BENCH_EMUL_SESSION_H

#include "arena_objects.h"
#include "harness.h"
#include "host/emul/gate/emulator_choice.h"
#include "host/exec/arena.h"
#include "host/exec/exec.h"

#include <interfaces/vellum.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace emulbench {

struct Session {
    explicit Session(host::Options::Cpu cpu) {
        host::arena::map();
        exec = std::make_unique<host::Exec>(host::makeEmulator(cpu));
        exec->setLibsDir(VELLUM_LIBS_DIR);
        IExec = exec->iface();
        base = IExec->OpenLibrary(IExec, VELLUMNAME, VELLUM_MIN_VERSION);
        if (base)
            IVellum = reinterpret_cast<struct VellumIFace *>(IExec->GetInterface(IExec, base, "main", 1, nullptr));
    }
    ~Session() {
        if (IVellum) IExec->DropInterface(IExec, reinterpret_cast<struct Interface *>(IVellum));
        if (base) IExec->CloseLibrary(IExec, base);
    }
    std::unique_ptr<host::Exec> exec;
    struct ExecIFace *IExec = nullptr;
    struct Library *base = nullptr;
    struct VellumIFace *IVellum = nullptr;
};

// A file of `bytes` opened by the 68k library; closed when it goes.
struct OpenedFile {
    OpenedFile(Session &s, const ScratchDir &dir, const Bytes &bytes) : session(s) {
        std::string path = dir.file("bench.iff");
        writeFile(path, bytes);
        emultest::ArenaString name(path);
        image = static_cast<uint8_t *>(s.IVellum->VELL_OpenIFF(s.IVellum, name.c_str(), VELL_MODE_READ));
    }
    ~OpenedFile() {
        if (image) session.IVellum->VELL_CloseIFF(session.IVellum, image);
    }
    Session &session;
    uint8_t *image = nullptr;
};

// ModifyFrame of the file's second frame onto its first picture, timed: bytes of bitmap per
// second, and of the bytes that change ("changed"). Storing the same bytes again leaves the
// picture as it is, so every pass does the same work (XOR forms are not measured).
inline void timeSecondFrame(benchmark::State &state, Session &s, const Bytes &file, const Indexed &before,
                            const Indexed &after) {
    ScratchDir dir;
    OpenedFile f(s, dir, file);
    emultest::ArenaBitMap bitmap(before.width, before.height, before.depth);
    void *second = f.image ? s.IVellum->VELL_FindChunk(s.IVellum, f.image + 12, 0) : nullptr;
    if (!second || !s.IVellum->VELL_DecodePic(s.IVellum, f.image + 12, bitmap.record()) ||
        !s.IVellum->VELL_ModifyFrame(s.IVellum, second, bitmap.record()))
        return state.SkipWithError("the frame does not apply");
    for (auto _ : state) benchmark::DoNotOptimize(s.IVellum->VELL_ModifyFrame(s.IVellum, second, bitmap.record()));
    state.SetBytesProcessed(int64_t(state.iterations()) * rowBytesOf(before.width) * before.height * before.depth);
    state.counters["changed"] = benchmark::Counter(double(deltaStores(before, after)) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

} // namespace emulbench

#endif
