// Two machines in one process, each an exec with its own options, its display hardware and its
// graphics and intuition libraries: a call made through one machine's interfaces is seen by that
// machine alone.
#include "host/display/hardware.h"
#include "host/display/libraries.h"
#include "host/exec/arena.h"
#include "host/exec/exec.h"
#include "host/exec/options.h"
#include "support/file_io.h"
#include "support/recording_emulator.h"

#include <dos/dos.h>
#include <interfaces/vellum.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Builds one machine in the order its parts need: the options first, since the exec, the hardware
// and the graphics library all take values from them, then the libraries, and IExec last. Opening
// graphics.library hands out the address of graphics.base.LibNode inside this object, so a Machine
// has to stay where it was built; the fixture holds each one by unique_ptr.
struct Machine {
    Machine(const std::string &optionText, const fs::path &libs) {
        std::string error;
        // EXPECT, because ASSERT cannot return from a constructor: a refused text is reported and
        // the build goes on with whatever options then holds.
        EXPECT_TRUE(host::parseOptions(optionText, options, error)) << error;
        auto backend = std::make_unique<RecordingEmulator>();
        // Taken before the move, after which backend is null. The exec owns the emulator, so this
        // pointer is good only while exec lives.
        emulator = backend.get();
        exec = std::make_unique<host::Exec>(std::move(backend), options);
        exec->setLibsDir(libs.string());
        hardware = std::make_unique<host::display::Hardware>(host::display::settingsFor(options));
        host::display::makeGraphics(graphics, *hardware, options.columns, options.rows, options.viewDx);
        host::display::makeIntuition(intuition, *hardware);
        host::display::addLibraries(*exec, graphics, intuition);
        IExec = exec->iface();
    }

    // Opens the library and gets its "main" interface, both through this machine's exec.
    template <typename IFace>
    IFace *open(const char *name, struct Library **base, ULONG version = 0) {
        *base = IExec->OpenLibrary(IExec, name, version);
        // *base is null here, so a caller can tell a refused library from one that opened without
        // a "main" interface, where *base stays set.
        if (!*base) return nullptr;
        return reinterpret_cast<IFace *>(IExec->GetInterface(IExec, *base, "main", 1, nullptr));
    }

    host::Options options;
    RecordingEmulator *emulator = nullptr;
    std::unique_ptr<host::Exec> exec;
    std::unique_ptr<host::display::Hardware> hardware;
    host::display::GraphicsLibrary graphics;
    host::display::IntuitionLibrary intuition;
    struct ExecIFace *IExec = nullptr;
};

class TwoMachines : public ::testing::Test {
  protected:
    ScratchDir scratch;
    // Initialised from scratch, which therefore has to be declared above it; the machines,
    // declared below, are destroyed before the folder object is.
    fs::path libs = scratch.path();
    std::unique_ptr<Machine> first, second;

    void SetUp() override {
        host::arena::map();
        fs::create_symlink(fs::path(VELLUM_LIBS_DIR) / "vellum.library.main", libs / "vellum.library.main");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // either machine looks in libs.
        std::ofstream(libs / "vellum.library") << "stand-in";
        // The second machine has none of these settings, so one that leaked across would change a
        // result in the tests: the 320x200 display, the failing first OpenScreen or the library
        // version 22.
        first = std::make_unique<Machine>("columns=320:rows=200:fail=OpenScreen@1:libversion=vellum.library@22", libs);
        second = std::make_unique<Machine>("", libs);
    }
};

TEST_F(TwoMachines, EachHasItsOwnLibrariesAndOptions) {
    struct Library *firstGfx, *secondGfx;
    ASSERT_NE(first->open<struct GraphicsIFace>("graphics.library", &firstGfx), nullptr);
    ASSERT_NE(second->open<struct GraphicsIFace>("graphics.library", &secondGfx), nullptr);
    // The base is the LibNode inside the machine's own graphics member. It is the first member of
    // GfxBase, which lets the casts below reach the display fields.
    EXPECT_EQ(firstGfx, &first->graphics.base.LibNode);
    EXPECT_EQ(secondGfx, &second->graphics.base.LibNode);
    // The normal display each was given: 320x200, and the default 640x256.
    auto *firstBase = reinterpret_cast<struct GfxBase *>(firstGfx);
    auto *secondBase = reinterpret_cast<struct GfxBase *>(secondGfx);
    EXPECT_EQ(firstBase->NormalDisplayColumns, 320u);
    EXPECT_EQ(firstBase->NormalDisplayRows, 200u);
    EXPECT_EQ(secondBase->NormalDisplayColumns, 640u);
    EXPECT_EQ(secondBase->NormalDisplayRows, 256u);
    EXPECT_EQ(first->exec->openCount(firstGfx), 1u);
    EXPECT_EQ(second->exec->openCount(secondGfx), 1u);
    EXPECT_EQ(first->exec->openCount(secondGfx), 0u); // the other machine's base is unknown here

    // libversion=vellum.library@22 holds on the first machine only.
    struct Library *vellum;
    // Version 23 is asked of a library held at 22, so OpenLibrary refuses; the null base checked
    // next shows that the refusal came from there and not from GetInterface.
    EXPECT_EQ(first->open<struct VellumIFace>("vellum.library", &vellum, 23), nullptr);
    EXPECT_EQ(vellum, nullptr);
    struct VellumIFace *IVellum = second->open<struct VellumIFace>("vellum.library", &vellum, 23);
    ASSERT_NE(IVellum, nullptr);
    // The module's init ran through the second machine's exec: its record names that exec.
    EXPECT_EQ(IVellum->Data.IExecPrivate, second->IExec);
}

TEST_F(TwoMachines, ScreensOpenOnTheHardwareOfTheMachineCalled) {
    struct Library *firstBase, *secondBase;
    auto *firstIntuition = first->open<struct IntuitionIFace>("intuition.library", &firstBase);
    auto *secondIntuition = second->open<struct IntuitionIFace>("intuition.library", &secondBase);
    ASSERT_NE(firstIntuition, nullptr);
    ASSERT_NE(secondIntuition, nullptr);
    struct NewScreen ns {};
    ns.Width = 64;
    ns.Height = 32;
    ns.Depth = 1;
    ns.Type = CUSTOMSCREEN;
    // fail=OpenScreen@1 is the first machine's: its first OpenScreen fails, the second's does not.
    EXPECT_EQ(firstIntuition->OpenScreen(firstIntuition, &ns), nullptr);
    struct Screen *onSecond = secondIntuition->OpenScreen(secondIntuition, &ns);
    ASSERT_NE(onSecond, nullptr);
    EXPECT_EQ(first->hardware->openScreens(), 0u);
    EXPECT_EQ(second->hardware->frontScreen(), onSecond);
    // The injected failure covers call 1 only, so the same request succeeds as call 2.
    struct Screen *onFirst = firstIntuition->OpenScreen(firstIntuition, &ns);
    ASSERT_NE(onFirst, nullptr);
    EXPECT_EQ(first->hardware->frontScreen(), onFirst);
    EXPECT_EQ(second->hardware->frontScreen(), onSecond);
    // A screen of one machine is not open on the other.
    EXPECT_EQ(firstIntuition->CloseScreen(firstIntuition, onSecond), FALSE);
    // The refused close has to leave the screen open on its owner, which can then still close it.
    EXPECT_EQ(second->hardware->openScreens(), 1u);
    EXPECT_EQ(secondIntuition->CloseScreen(secondIntuition, onSecond), TRUE);
    EXPECT_EQ(firstIntuition->CloseScreen(firstIntuition, onFirst), TRUE);
}

TEST_F(TwoMachines, SignalsReachOnlyTheMachineTheyAreSentTo) {
    first->exec->signal(SIGBREAKF_CTRL_C);
    EXPECT_EQ(first->exec->pendingSignals(), ULONG(SIGBREAKF_CTRL_C));
    EXPECT_EQ(second->exec->pendingSignals(), 0u);
    // The signal is already pending, so Wait returns it without blocking and clears it from the
    // mask.
    EXPECT_EQ(first->IExec->Wait(first->IExec, SIGBREAKF_CTRL_C), ULONG(SIGBREAKF_CTRL_C));
    EXPECT_EQ(first->exec->pendingSignals(), 0u);

    second->exec->signal(SIGBREAKF_CTRL_C);
    EXPECT_EQ(first->exec->pendingSignals(), 0u);
    EXPECT_EQ(second->IExec->Wait(second->IExec, SIGBREAKF_CTRL_C), ULONG(SIGBREAKF_CTRL_C));
}

TEST_F(TwoMachines, EmulatorCallsRunOnTheMachineCalled) {
    struct Library *base;
    struct VellumIFace *IVellum = second->open<struct VellumIFace>("vellum.library", &base, 23);
    ASSERT_NE(IVellum, nullptr);
    // The recording emulator gives this value as the call's result, so 9 coming back, with the
    // first machine's lists still empty, shows which emulator ran it.
    second->emulator->result = 9;
    EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 9);
    EXPECT_EQ(second->emulator->requests.size(), 1u);
    EXPECT_EQ(first->emulator->requests.size(), 0u);
    EXPECT_TRUE(first->emulator->loaded.empty());
}

} // namespace
