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
#include <string>
#include <vector>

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

// A session with a picture file open and a bitmap for it, decoded once; `ready` when it decodes.
struct DecodeScene {
    DecodeScene(host::Options::Cpu cpu, const Bytes &file, uint32_t width, uint32_t height, uint32_t depth)
        : session(cpu), opened(session, dir, file), bitmap(width, height, depth) {
        ready = session.IVellum && opened.image && decode();
    }
    bool decode() { return session.IVellum->VELL_DecodePic(session.IVellum, opened.image, bitmap.record()); }
    Session session;
    ScratchDir dir;
    OpenedFile opened;
    emultest::ArenaBitMap bitmap;
    bool ready = false;
};

// The shared animation open, both buffers holding its first picture, and its delta frames found
// in turn; `ready` when all 13 are.
struct ColorBallsScene {
    explicit ColorBallsScene(host::Options::Cpu cpu, const std::string &path)
        : session(cpu), file(readFile(path)), opened(session, dir, file), a(320, 256, 4), b(320, 256, 4) {
        if (!session.IVellum || !opened.image) return;
        struct VellumIFace *v = session.IVellum;
        uint8_t *first = opened.image + 12;
        v->VELL_DecodePic(v, first, a.record());
        v->VELL_DecodePic(v, first, b.record());
        for (void *p = v->VELL_FindChunk(v, first, 0); p && p < opened.image + file.size();
             p = v->VELL_FindChunk(v, p, 0))
            frames.push_back(p);
        ready = frames.size() == 13;
    }
    // Every delta frame once, double-buffered as flipbook plays them.
    void play() {
        struct BitMap *buffers[2] = {a.record(), b.record()};
        for (size_t k = 0; k < frames.size(); ++k)
            benchmark::DoNotOptimize(
                session.IVellum->VELL_ModifyFrame(session.IVellum, frames[k], buffers[(k + 1) % 2]));
    }
    Session session;
    ScratchDir dir;
    Bytes file;
    OpenedFile opened;
    emultest::ArenaBitMap a, b;
    std::vector<void *> frames;
    bool ready = false;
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
