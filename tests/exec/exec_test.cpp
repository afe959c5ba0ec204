// Exec's libraries and interfaces, the emulator gate, the loader and the trace, with a backend
// that records requests instead of running 68k code.
#include "host/exec/arena.h"
#include "host/exec/exec.h"
#include "host/exec/options.h"
#include "host/exec/trace.h"
#include "support/eventually.h"
#include "support/file_io.h"
#include "support/recording_emulator.h"

#include <dos/dos.h>
#include <interfaces/vellum.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A libs folder holding the real module file and a stand-in 68k library (the recording backend
// does not read it).
class ExecTest : public ::testing::Test {
  protected:
    // Declared before libs, whose initializer calls scratch.path(); members are initialized in
    // order of declaration.
    ScratchDir scratch;
    fs::path libs = scratch.path();
    // Owned by exec and valid only as long as that Exec lives. Tests use it to set the next result
    // and to read what was requested.
    RecordingEmulator *emulator = nullptr;
    std::unique_ptr<host::Exec> exec;
    struct ExecIFace *IExec = nullptr;

    void SetUp() override {
        host::arena::map();
        fs::create_symlink(fs::path(VELLUM_LIBS_DIR) / "vellum.library.main", libs / "vellum.library.main");
        std::ofstream(libs / "vellum.library") << "stand-in";
        start(host::Options{});
    }
    void start(const host::Options &options) {
        exec.reset();
        auto backend = std::make_unique<RecordingEmulator>();
        emulator = backend.get();
        exec = std::make_unique<host::Exec>(std::move(backend), options);
        exec->setLibsDir(libs.string());
        IExec = exec->iface();
    }
    void TearDown() override {
        exec.reset();
        host::trace::close();
    }
    // What a fresh exec said, in one line, when it opened the library and found no interface.
    std::string openWithoutInterface() {
        start(host::Options{});
        testing::internal::CaptureStderr();
        struct Library *base = IExec->OpenLibrary(IExec, "vellum.library", 23);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(base, nullptr);
        if (base) {
            EXPECT_EQ(IExec->GetInterface(IExec, base, "main", 1, nullptr), nullptr);
        }
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        return said;
    }
    struct VellumIFace *openVellum(struct Library **base) {
        *base = IExec->OpenLibrary(IExec, "vellum.library", 23);
        if (!*base) return nullptr;
        return (struct VellumIFace *)IExec->GetInterface(IExec, *base, "main", 1, nullptr);
    }
};

TEST_F(ExecTest, OpeningTheLegacyLibraryInstallsItsMainInterface) {
    struct Library *base;
    struct VellumIFace *IVellum = openVellum(&base);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(host::arena::address(base), emulator->library.base);
    ASSERT_NE(IVellum, nullptr);
    EXPECT_STREQ(IVellum->Data.Name, "vellum.library.main");
    EXPECT_EQ(IVellum->Data.Version, 1u);
    EXPECT_EQ(IVellum->Data.LibBase, base);
    EXPECT_EQ(IVellum->Data.IExecPrivate, IExec);
    EXPECT_EQ(IVellum->Data.RefCount, 1u); // GetInterface obtained it
    EXPECT_EQ(emulator->loaded.size(), 1u);
    EXPECT_EQ(exec->openCount(base), 2u); // the program's and the module's, which never closes it

    // The empty slots stay empty; the others hold the module's routines.
    EXPECT_EQ(IVellum->Reserved2, nullptr);
    EXPECT_EQ(IVellum->Reserved13, nullptr);
    EXPECT_EQ(IVellum->Reserved17, nullptr);
    EXPECT_NE(IVellum->VELL_DecompressBlock, nullptr);

    IExec->DropInterface(IExec, (struct Interface *)IVellum);
    EXPECT_EQ(IVellum->Data.RefCount, 0u);
    IExec->CloseLibrary(IExec, base);
    // The module's own open remains, so the library stays loaded and the next open has nothing to
    // load.
    EXPECT_EQ(exec->openCount(base), 1u);

    // A second open finds the library loaded: no second load, no second record.
    struct VellumIFace *again = openVellum(&base);
    // The same record comes back, although its count had dropped to 0: the last DropInterface does
    // not discard it.
    EXPECT_EQ(again, IVellum);
    EXPECT_EQ(emulator->loaded.size(), 1u);
}

// Follows three calls from the interface record to the backend. The offset comes from the slot, as
// -(6 * slot + 12) for these three: slot 18 gives -120, slot 11 gives -78 and slot 4 gives -36.
TEST_F(ExecTest, CallsThroughTheRecordReachTheEmulatorAsRequests) {
    struct Library *base;
    struct VellumIFace *IVellum = openVellum(&base);
    ASSERT_NE(IVellum, nullptr);
    const uint32_t lib = host::arena::address(base);
    // The name has to lie in the arena, since it travels as a 32-bit address in a register.
    auto *name = static_cast<char *>(host::arena::alloc(16));
    strcpy(name, "picture.iff");

    emulator->result = 0x10ABCDE0;
    APTR handle = IVellum->VELL_OpenIFF(IVellum, name, 0); // slot 18
    EXPECT_EQ(handle, host::arena::pointer(0x10ABCDE0));
    emulator->result = 7;
    EXPECT_EQ(IVellum->VELL_IFFError(IVellum), 7); // slot 11
    IVellum->VELL_CloseIFF(IVellum, handle);       // slot 4

    ASSERT_EQ(emulator->requests.size(), 3u);
    using Loads = std::vector<std::pair<uint8_t, uint32_t>>;
    const auto &open = emulator->requests[0];
    EXPECT_EQ(open.start, lib);
    EXPECT_EQ(open.offset, -120);
    // Arguments come first, in their registers, then A6 with the library base, as 68k library code
    // expects. The zero argument is loaded like any other.
    EXPECT_EQ(open.loads, (Loads{{host::A0, host::arena::address(name)}, {host::D0, 0}, {host::A6, lib}}));
    EXPECT_EQ(open.registersSeen.R[host::A0], host::arena::address(name)); // loaded into the set
    EXPECT_EQ(emulator->requests[1].offset, -78);
    EXPECT_EQ(emulator->requests[1].loads, (Loads{{host::A6, lib}}));
    EXPECT_EQ(emulator->requests[2].offset, -36);
    EXPECT_EQ(emulator->requests[2].loads, (Loads{{host::A1, 0x10ABCDE0}, {host::A6, lib}}));
    host::arena::free(name);
}

TEST_F(ExecTest, TheCallersRegistersSurviveACall) {
    struct Library *base;
    struct VellumIFace *IVellum = openVellum(&base);
    ASSERT_NE(IVellum, nullptr);
    struct EmulatorRegisters *regs = exec->base()->EmulatorRegs;
    // Give each register a value of its own, so that a lost or swapped one shows up. With scribble
    // on, the backend leaves 0xBAD00000 + k in register k.
    for (uint32_t k = 0; k < 16; ++k) regs->R[k] = 0x5EED0000 + k;
    emulator->scribble = true;
    // Eight arguments are more than the four scratch registers D0, D1, A0 and A1 can hold, so this
    // call must load registers that belong to the caller.
    IVellum->VELL_SaveClip(IVellum, nullptr, nullptr, nullptr, 0, 1, 2, 3, 4);
    for (int k : {host::D2, host::D3, host::D4, host::A2, host::A6}) EXPECT_EQ(regs->R[k], 0x5EED0000u + k) << k;
    // The scratch registers are not restored: they keep what the backend left there.
    for (int k : {host::D1, host::A0, host::A1}) EXPECT_EQ(regs->R[k], 0xBAD00000u + k) << k;
}

TEST_F(ExecTest, VersionsAbsenceAndInjectedFailures) {
    struct {
        const char *options;
        bool opens;
    } cases[] = {
        {"", true},
        {"libversion=vellum.library@22", false},
        {"libversion=vellum.library@23", true},
        {"libversion=vellum.library@22:libversion=vellum.library@23", true}, // the last one stands
        {"libversion=vellum.library@23,vellum.library@22", false},
        {"nolib=vellum.library", false},
        {"fail=OpenLibrary@1", false},
        {"fail=OpenLibrary@2", true}, // the module's own open fails: the library opens, no record
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        host::Options o;
        std::string error;
        ASSERT_TRUE(host::parseOptions(c.options, o, error));
        start(o);
        struct Library *base = IExec->OpenLibrary(IExec, "vellum.library", 23);
        EXPECT_EQ(base != nullptr, c.opens);
    }
    // The module's open was the one that failed: no interface to get.
    struct Library *base = IExec->OpenLibrary(IExec, "vellum.library", 23);
    EXPECT_EQ(IExec->GetInterface(IExec, base, "main", 1, nullptr), nullptr);
    // With any version, a lower reported version still opens.
    host::Options o;
    std::string error;
    ASSERT_TRUE(host::parseOptions("libversion=vellum.library@22", o, error));
    start(o);
    EXPECT_NE(IExec->OpenLibrary(IExec, "vellum.library", 0), nullptr);
    EXPECT_EQ(IExec->OpenLibrary(IExec, "missing.library", 0), nullptr);
}

// A module file cut short anywhere in what is loaded of it is refused with one line, before it
// is mapped (mapped, the missing part would end the process when first touched): the library
// opens, and there is no interface to get.
TEST_F(ExecTest, AModuleFileCutShortIsRefusedBeforeItIsMapped) {
    const std::string whole = VELLUM_LIBS_DIR "/vellum.library.main";
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 8192u);
    for (const size_t size : {size_t(0), size_t(40), size_t(100), size_t(3000), size_t(6000), size_t(9000)}) {
        SCOPED_TRACE(size);
        fs::remove(libs / "vellum.library.main");
        std::ofstream(libs / "vellum.library.main", std::ios::binary).write(bytes.data(), std::streamsize(size));
        const std::string said = openWithoutInterface();
        EXPECT_NE(said.find("exec: cannot load "), std::string::npos) << said;
    }
}

// A module that is not there, not a file or built for another machine gets one line that says
// which: the library opens, and there is no interface to get. (dlopen's own words for a file of
// another machine are "cannot open shared object file".)
TEST_F(ExecTest, AModuleThatCannotServeIsNamedWithTheReason) {
    const std::string whole = VELLUM_LIBS_DIR "/vellum.library.main";
    std::ifstream in(whole, std::ios::binary);
    const std::string own((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(own.size(), 64u);
    const bool onAarch64 = own[18] == char(EM_AARCH64); // e_machine, little-endian on both
    std::string otherMachine = own, bigEndian = own;
    otherMachine[18] = char(onAarch64 ? EM_X86_64 : EM_AARCH64);
    bigEndian[EI_DATA] = ELFDATA2MSB; // and its machine as a big-endian file holds it
    std::swap(bigEndian[18], bigEndian[19]);
    const fs::path module = libs / "vellum.library.main";
    const struct {
        const char *what;
        std::function<void()> make;
        std::string said;
    } cases[] = {
        {"none", [] {}, "exec: vellum.library has no interface module: " + module.string() + ": No such file"},
        {"a folder", [&] { fs::create_directory(module); }, "module: " + module.string() + ": not a regular file"},
        {"another machine's", [&] { std::ofstream(module, std::ios::binary) << otherMachine; },
         std::string("exec: cannot load ") + module.string() + ": built for 64-bit " +
             (onAarch64 ? "x86-64" : "AArch64") + ", not for this machine"},
        {"a 68k file", [&] { fs::copy_file(VELLUM_LIBS_DIR "/vellum.library", module); },
         ": built for 32-bit 68k, not for this machine"},
        {"a big-endian one", [&] { std::ofstream(module, std::ios::binary) << bigEndian; },
         std::string(": built for 64-bit big-endian ") + (onAarch64 ? "AArch64" : "x86-64") + ", not for this machine"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(module);
        c.make();
        const std::string said = openWithoutInterface();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// A libs folder whose entry of the library's name is no file is named with the reason.
TEST_F(ExecTest, ALibraryNameThatIsNoFileIsSaidWhereItWasLookedFor) {
    fs::remove(libs / "vellum.library");
    fs::create_directory(libs / "vellum.library");
    start(host::Options{});
    testing::internal::CaptureStderr();
    EXPECT_EQ(IExec->OpenLibrary(IExec, "vellum.library", 23), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "exec: cannot find vellum.library; looked in " + libs.string() + " (not a regular file)\n");
}

TEST_F(ExecTest, AnInjectedEmulatorFailureAnswersZeroAndRunsNothing) {
    host::Options o;
    o.fail = {{"EmulateTags", 2}};
    start(o);
    struct Library *base;
    struct VellumIFace *IVellum = openVellum(&base);
    ASSERT_NE(IVellum, nullptr);
    // The call answers 1 for 0x10001, the value of its low 16 bits; the upper half must not show
    // through.
    emulator->result = 0x10001;
    EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, nullptr, nullptr), 1);
    EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, nullptr, nullptr), 0);
    EXPECT_EQ(IVellum->VELL_DecodePic(IVellum, nullptr, nullptr), 1);
    // Three calls but two requests: the failed one never got to the backend. Opening the library
    // used up no EmulateTags call, so DecodePic's second call is number 2.
    EXPECT_EQ(emulator->requests.size(), 2u);
}

TEST_F(ExecTest, MakeInterfaceTagsCopiesTheTableUpToItsEnd) {
    // A null is an empty slot and not the end of the table. The copy takes five entries, nulls at
    // 2 and 4 included, and stops at VECTOR_TABLE_END, so 0x99 is left out.
    static const APTR vectors[] = {(APTR)0x1, (APTR)0x2, 0, (APTR)0x4, 0, VECTOR_TABLE_END, (APTR)0x99};
    struct Library library {};
    const struct TagItem tags[] = {
        {MIT_VectorTable, (IPTR)vectors}, {MIT_Version, 3}, {MIT_Name, (IPTR) "x.main"}, {TAG_END, 0}};
    struct Interface *made = IExec->MakeInterfaceTags(IExec, &library, tags);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Data.LibBase, &library);
    EXPECT_EQ(made->Data.Version, 3u);
    EXPECT_STREQ(made->Data.Name, "x.main");
    EXPECT_EQ(made->Data.SlotCount, 5u);
    // The slots lie one after another in the record, starting with Obtain, so they can be read as
    // an array.
    APTR *slots = (APTR *)&made->Obtain;
    EXPECT_EQ(std::vector<APTR>(slots, slots + 5), std::vector<APTR>(vectors, vectors + 5));
    const struct TagItem noTable[] = {{MIT_Version, 1}, {TAG_END, 0}};
    EXPECT_EQ(IExec->MakeInterfaceTags(IExec, &library, noTable), nullptr);
}

TEST_F(ExecTest, TraceHasOneLinePerCallWithEveryRequestWord) {
    fs::path file = libs / "trace.txt";
    std::string error;
    ASSERT_TRUE(host::trace::open(file.string(), error)) << error;
    struct Library *base;
    struct VellumIFace *IVellum = openVellum(&base);
    ASSERT_NE(IVellum, nullptr);
    emulator->result = 0xFFFFFFFF;
    IVellum->VELL_IFFError(IVellum);
    IExec->DropInterface(IExec, (struct Interface *)IVellum);
    IExec->CloseLibrary(IExec, base);
    host::trace::close();

    const std::vector<std::string> lines = linesOf(readText(file));
    std::string b = host::hex(host::arena::address(base));
    std::string i = host::hex(IPTR(IVellum));
    ASSERT_EQ(lines.size(), 8u);
    // The module's init runs inside the program's open, so its calls complete first.
    EXPECT_EQ(lines[0], "OpenLibrary \"vellum.library\" 0 -> " + b);
    EXPECT_EQ(lines[1].rfind("MakeInterfaceTags " + b + " [0x80000001 0x", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" 0x80000006 0x1 0x80000009 0x"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - (9 + i.size())), " 0x0] -> " + i);
    EXPECT_EQ(lines[2], "AddInterface " + b + " " + i);
    EXPECT_EQ(lines[3], "OpenLibrary \"vellum.library\" 23 -> " + b);
    EXPECT_EQ(lines[4], "GetInterface " + b + " \"main\" 1 0x0 -> " + i);
    EXPECT_EQ(lines[5], "EmulateTags " + b + " [0x80000015 0xffffffb2 0x8000000f " + b + " 0x0] -> 0xffffffff");
    EXPECT_EQ(lines[6], "DropInterface " + i);
    EXPECT_EQ(lines[7], "CloseLibrary " + b);
}

TEST_F(ExecTest, CtrlCThatArrivesBeforeWaitIsKept) {
    exec->signal(SIGBREAKF_CTRL_C);
    EXPECT_EQ(exec->pendingSignals(), ULONG(SIGBREAKF_CTRL_C));
    EXPECT_EQ(IExec->Wait(IExec, SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    EXPECT_EQ(exec->pendingSignals(), 0u);

    // Without the signal Wait blocks; another signal does not end it; the signal from another
    // thread does, and Wait takes only it.
    std::atomic<ULONG> got{0xFFFFFFFF};
    std::thread waiter([&] { got = IExec->Wait(IExec, SIGBREAKF_CTRL_C); });
    EXPECT_TRUE(eventually([&] { return exec->awaitedSignals() == SIGBREAKF_CTRL_C; }));
    exec->signal(0x2000);
    EXPECT_EQ(exec->pendingSignals(), 0x2000u);
    exec->signal(SIGBREAKF_CTRL_C);
    waiter.join();
    EXPECT_EQ(got, ULONG(SIGBREAKF_CTRL_C));
    EXPECT_EQ(exec->pendingSignals(), 0x2000u); // left for a Wait that asks for it
    EXPECT_EQ(exec->awaitedSignals(), 0u);
}

TEST_F(ExecTest, BreakOnWaitSendsCtrlCTheFirstTime) {
    host::Options o;
    o.breakOnWait = true;
    start(o);
    EXPECT_EQ(IExec->Wait(IExec, SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    // The second Wait blocks until a Ctrl-C comes from elsewhere.
    bool blocked = false;
    std::thread late([&] {
        blocked = eventually([&] { return exec->awaitedSignals() == SIGBREAKF_CTRL_C; });
        exec->signal(SIGBREAKF_CTRL_C);
    });
    EXPECT_EQ(IExec->Wait(IExec, SIGBREAKF_CTRL_C), SIGBREAKF_CTRL_C);
    late.join();
    EXPECT_TRUE(blocked) << "the second Wait returned without a Ctrl-C sent";
}

} // namespace
