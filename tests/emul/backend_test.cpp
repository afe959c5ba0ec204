// Both 68k backends on hand-assembled code: the call and return, the services, the faults; and
// Unicorn's CPU model.
#include "arena_objects.h"
#include "code68k.h"
#include "host/emul/gate/emulator_choice.h"
#include "host/emul/gate/fault.h"
#include "host/emul/unicorn/cpu_probe.h"
#include "host/emul/unicorn/unicorn.h"
#include "support/file_io.h"
#include "support/tested_cpu.h"
#include "vellum/traps.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <unicorn/unicorn.h>
#include <unistd.h>

using namespace emultest;

namespace {

// Opens an engine of `model` (-1: Unicorn's default), maps the arena and runs the probe.
// In a death test's own process, so that this engine is the process's first.
[[noreturn]] void probeAsFirstEngine(int model) {
    host::arena::map();
    uc_engine *uc = nullptr;
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK) _exit(2);
    if (model >= 0) uc_ctl_set_cpu_model(uc, model);
    uint32_t sr = 0;
    uc_reg_write(uc, UC_M68K_REG_SR, &sr);
    uc_mem_map_ptr(uc, host::arena::kBase, host::arena::kSize, UC_PROT_ALL, host::arena::pointer(host::arena::kBase));
    std::string why;
    bool ok = host::emul::probeCpu(uc, why);
    fprintf(stderr, "probe: %s\n", ok ? "ok" : why.c_str());
    _exit(ok ? 0 : 1);
}

class Backend : public ::testing::TestWithParam<host::Options::Cpu> {
  protected:
    void SetUp() override {
        host::arena::map();
        emulator = host::makeEmulator(GetParam());
        ASSERT_NE(emulator, nullptr);
        regs = freshRegisters(*emulator);
    }
    std::unique_ptr<host::Emulator68k> emulator;
    EmulatorRegisters regs;
};

} // namespace

// The death tests below start the test program again, which qemu-user cannot do for a program
// of another CPU.
#if defined(VELLUM_TEST_EMULATOR)
#define SKIP_UNDER_EMULATOR() GTEST_SKIP() << "a death test cannot start this program again under " VELLUM_TEST_EMULATOR
#else
#define SKIP_UNDER_EMULATOR()
#endif

// Unicorn's constants are off by one: UC_CPU_M68K_M68000 selects the 68020; the default model
// is a ColdFire; the 68000 and the 68060 lack the 64-bit multiply.
TEST(CpuProbe, PassesOnlyOnA68020ClassModel) {
    SKIP_UNDER_EMULATOR();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int model;
        int exitCode;
    } cases[] = {
        {UC_CPU_M68K_M68000, 0}, // the 68020
        {UC_CPU_M68K_M68020, 0}, // the 68030
        {-1, 1},                 // the default: a ColdFire
        {UC_CPU_M68K_M5206, 1},  // the 68000
        {UC_CPU_M68K_M68040, 1}, // the 68060
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EXIT(probeAsFirstEngine(c.model), ::testing::ExitedWithCode(c.exitCode), "probe: ");
    }
}

// An engine of another model set up first leaves the process's decoder without the 68020's
// instructions: the backend must refuse to start rather than run on.
TEST(CpuProbe, BackendRefusesToStartWithoutA68020) {
    SKIP_UNDER_EMULATOR();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uc_engine *other = nullptr;
            uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &other);
            uc_mem_map(other, 0, 0x1000, UC_PROT_ALL); // makes its CPU, of the default model
            std::string error;
            const bool started = host::makeUnicornEmulator(error) != nullptr;
            fprintf(stderr, "%s\n", error.c_str());
            _exit(started ? 0 : 1);
        },
        ::testing::ExitedWithCode(1), "cannot run ordinary 68k code");
}

// Every register of the set goes in, every register comes back, A7 as it was before.
TEST_P(Backend, LoadsAndStoresTheWholeRegisterSet) {
    std::vector<uint16_t> words;
    for (unsigned n = 1; n < 8; ++n) words.push_back(uint16_t(0xD080 | n));                 // add.l Dn,d0
    for (unsigned n = 0; n < 7; ++n) words.push_back(uint16_t(0xD088 | n));                 // add.l An,d0
    for (unsigned n = 1; n < 8; ++n) words.push_back(uint16_t(0x7000 | n << 9 | 0x10 * n)); // moveq #$n0,Dn
    for (unsigned n = 0; n < 7; ++n) {                                                      // movea.l #$AnAnAnAn,An
        words.push_back(uint16_t(0x207C | n << 9));
        words.push_back(uint16_t(0xA0A0 | n << 8 | n));
        words.push_back(uint16_t(0xA0A0 | n << 8 | n));
    }
    words.push_back(0x4E75); // rts
    Code68k code(words);

    const uint32_t stackTop = regs.R[host::A7];
    for (int round = 0; round < 3; ++round) { // the stack must not drift
        for (unsigned i = 0; i < 15; ++i) regs.R[i] = 1u << i;
        EXPECT_EQ(call(*emulator, code.address(), 0, regs), 0x7FFFu);
        EXPECT_EQ(regs.R[host::D0], 0x7FFFu);
        for (unsigned n = 1; n < 8; ++n) EXPECT_EQ(regs.R[n], 0x10 * n) << "D" << n;
        for (unsigned n = 0; n < 7; ++n)
            EXPECT_EQ(regs.R[8 + n], 0xA0A0A0A0u | n << 24 | n << 16 | n << 8 | n) << "A" << n;
        EXPECT_EQ(regs.R[host::A7], stackTop);
    }
}

// The routine runs at start + offset on the caller's own stack, with the return address on it.
TEST_P(Backend, RunsAtTheEntryOffsetOnTheCallersStack) {
    Code68k code{0x200F, 0x4E75}; // move.l sp,d0; rts
    void *stack = host::arena::alloc(4096);
    uint32_t top = host::arena::address(stack) + 4096;
    regs.R[host::A7] = top;
    EXPECT_EQ(call(*emulator, code.address() + 60, -60, regs), top - 4);
    EXPECT_EQ(regs.R[host::A7], top);
    host::arena::free(stack);
}

// A service trap in the middle of a routine: the host serves it and the routine goes on.
TEST_P(Backend, ServiceTrapsReturnIntoTheRoutine) {
    Code68k code{
        0x7020, // moveq  #32,d0
        0x4E46, // trap   #6        alloc(32)
        0x2040, // movea.l d0,a0
        0x2400, // move.l d0,d2
        0x2210, // move.l (a0),d1   zero-filled
        0x4E47, // trap   #7        free(a0)
        0x2002, // move.l d2,d0
        0x4E75, // rts
    };
    size_t before = host::arena::bytesInUse();
    regs.R[host::D1] = 0xFFFFFFFF;
    uint32_t block = call(*emulator, code.address(), 0, regs);
    EXPECT_TRUE(host::arena::contains(block, 32));
    EXPECT_EQ(block % 4, 0u);
    EXPECT_EQ(regs.R[host::D1], 0u);
    EXPECT_EQ(host::arena::bytesInUse(), before);
}

// Copy and fill take their arguments in A0, A1, D0 and D1 and change only D0.
TEST_P(Backend, CopyAndFillTrapsTakeTheirRegisters) {
    Code68k code{
        0x4E49, // trap    #9        fill(a0, d1, d0)
        0x204A, // movea.l a2,a0
        0x224B, // movea.l a3,a1
        0x7020, // moveq   #32,d0
        0x4E48, // trap    #8        copy(a0, a1, d0)
        0x4E75, // rts
    };
    void *first = host::arena::alloc(64), *second = host::arena::alloc(64);
    regs.R[host::A0] = regs.R[host::A3] = host::arena::address(first);
    regs.R[host::D1] = 0x1234565A; // only the low byte counts
    regs.R[host::D0] = 32;
    regs.R[host::A2] = host::arena::address(second);
    call(*emulator, code.address(), 0, regs);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(static_cast<uint8_t *>(first)[i], i < 32 ? 0x5A : 0) << i;
        EXPECT_EQ(static_cast<uint8_t *>(second)[i], i < 32 ? 0x5A : 0) << i;
    }
    EXPECT_EQ(regs.R[host::D1], 0x1234565Au);
    EXPECT_EQ(regs.R[host::A1], host::arena::address(first));
    host::arena::free(first);
    host::arena::free(second);
}

// The column traps take A0, D1, A1, D0 and D2 and change only D0.
TEST_P(Backend, ColumnTrapsTakeTheirRegisters) {
    Code68k code{
        0x4E4A, // trap    #10       column copy: 3 bytes from a1, XORed down a0 every 4 bytes
        0x204B, // movea.l a3,a0
        0x7003, // moveq   #3,d0
        0x4E4B, // trap    #11       column fill: the byte at a1, XORed in, down a3
        0x4E75, // rts
    };
    uint8_t *first = static_cast<uint8_t *>(host::arena::alloc(16));
    uint8_t *second = static_cast<uint8_t *>(host::arena::alloc(16));
    uint8_t *items = static_cast<uint8_t *>(host::arena::alloc(4));
    items[0] = 0x81, items[1] = 0x42, items[2] = 0x24;
    for (int i = 0; i < 16; ++i) first[i] = 0, second[i] = 0x0F;
    regs.R[host::A0] = host::arena::address(first);
    regs.R[host::A1] = host::arena::address(items);
    regs.R[host::A3] = host::arena::address(second);
    regs.R[host::D0] = 3;
    regs.R[host::D1] = 4;
    regs.R[host::D2] = 1 | VELLUM_COLUMN_XOR;
    call(*emulator, code.address(), 0, regs);
    const uint8_t wantFirst[16] = {0x81, 0, 0, 0, 0x42, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t wantSecond[16] = {0x8E, 0x0F, 0x0F, 0x0F, 0x8E, 0x0F, 0x0F, 0x0F,
                                    0x8E, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(first[i], wantFirst[i]) << i;
        EXPECT_EQ(second[i], wantSecond[i]) << i;
    }
    EXPECT_EQ(regs.R[host::D0], 0u);
    EXPECT_EQ(regs.R[host::D1], 4u);
    EXPECT_EQ(regs.R[host::D2], 1u | VELLUM_COLUMN_XOR);
    EXPECT_EQ(regs.R[host::A1], host::arena::address(items));
    host::arena::free(first);
    host::arena::free(second);
    host::arena::free(items);
}

// Each fault ends the call with one record: its kind and address, PC, the routine being run, and
// the report the platform prints from it. The backend runs the next call as if none had been.
TEST_P(Backend, FaultsComeBackAsARecord) {
    using Kind = host::FaultKind;
    constexpr uint32_t kOutsideEnd = host::arena::kEnd - 200;
    struct Case {
        const char *name;
        std::vector<uint16_t> words;
        Kind kind;
        uint32_t address;   // for Access and Service
        std::string report; // a regular expression; @ stands for the code's address
    } cases[] = {
        {"illegal", {0x4AFC}, Kind::Exception, 0, "illegal instruction at PC @"},
        {"read outside",
         {0x2038, 0x0010},
         Kind::Access,
         0x10,
         "read of 4 bytes at 0x00000010, outside the arena at PC @"},
        {"write outside",
         {0x23C0, 0x2000, 0x0000},
         Kind::Access,
         0x20000000,
         "write of 4 bytes at 0x20000000, outside the arena"},
        {"fetch outside", {0x4EF8, 0x0100}, Kind::Access, 0x100, "instruction fetch of [0-9]+ bytes at 0x00000100"},
        {"jump to 0", {0x4EF8, 0x0000}, Kind::Exception, 0, "jump to address 0 at PC 0x00000000"},
        {"division by zero", {0x7200, 0x80C1}, Kind::Exception, 0, "division by zero"},
        {"privileged", {0x46FC, 0x2700}, Kind::Exception, 0, "privilege violation at PC @"},
        {"line A", {0xA000}, Kind::Exception, 0, "line-A instruction at PC @"},
        {"unknown trap", {0x4E40}, Kind::Exception, 0, "trap #0, which is not a host service"},
        {"stray sentinel trap", {0x4E4F}, Kind::Exception, 0, "trap #15, which is not a host service"},
        {"read into bad memory",
         {0x41F8, 0x0100, 0x7201, 0x7004, 0x4E42},
         Kind::Service,
         0x100,
         "read into memory outside the arena \\(trap #2, address 0x00000100\\)"},
        {"bad file name", {0x41F8, 0x0100, 0x7200, 0x4E41}, Kind::Service, 0x100, "file name outside the arena"},
        {"copy from bad memory",
         {0x204F, 0x43F8, 0x0100, 0x7008, 0x4E48},
         Kind::Service,
         0x100,
         "copy from memory outside the arena \\(trap #8, address 0x00000100\\)"},
        // Three rows 128 bytes apart from 200 bytes before the arena's end: the last one is past it.
        {"column leaving the arena",
         {0x207C, uint16_t(kOutsideEnd >> 16), uint16_t(kOutsideEnd), 0x224F, 0x7003, 0x7280, 0x4481, 0x7401, 0x4E4A},
         Kind::Service,
         kOutsideEnd,
         "column store to memory outside the arena \\(trap #10, address " + hex8(kOutsideEnd) + "\\)"},
    };
    Code68k returns{0x7007, 0x4E75}; // moveq #7,d0; rts
    const uint32_t stackTop = regs.R[host::A7];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Code68k code(c.words);
        emulator->forgetCode(code.address(), uint32_t(2 * c.words.size())); // the last case's code was there
        std::string report = c.report;
        if (size_t at = report.find('@'); at != std::string::npos) report.replace(at, 1, hex8(code.address()));
        // Entered as VELL_DecodePic, so the record names that routine.
        const host::EmulatorOutcome outcome = runCode(*emulator, code.address() + 60, -60, regs);
        ASSERT_FALSE(outcome.returned());
        const host::EmulatorFault &fault = *outcome.fault;
        EXPECT_EQ(fault.kind, c.kind);
        if (c.kind != Kind::Exception) {
            EXPECT_EQ(fault.address, c.address);
        }
        EXPECT_TRUE(fault.inCall);
        EXPECT_EQ(fault.offset, -60);
        EXPECT_EQ(fault.base, code.address() + 60);
        EXPECT_EQ(emulator->lastFault(), outcome.fault);
        const std::string text = host::describeFault(fault);
        const std::regex want("^68k fault: " + report + "[^\n]*\n  in VELL_DecodePic \\(entry -60 of the library at " +
                              hex8(code.address() + 60) + "\\)\n");
        EXPECT_TRUE(std::regex_search(text, want)) << text;
        EXPECT_EQ(regs.R[host::A7], stackTop) << "the set is left as it came in";

        const host::EmulatorOutcome next = runCode(*emulator, returns.address(), 0, regs);
        ASSERT_TRUE(next.returned());
        EXPECT_EQ(next.d0, 7u);
        EXPECT_EQ(emulator->lastFault(), nullptr);
    }
}

// The platform's top turns the record into the report and the fault's exit code (3); a run that
// found no memory left into the one line for low memory and exit code 1.
TEST_P(Backend, ThePlatformsTopEndsTheProcessAsTheRecordSays) {
    Code68k code{0x4AFC};
    const host::EmulatorOutcome outcome = runCode(*emulator, code.address(), 0, regs);
    ASSERT_FALSE(outcome.returned());
    EXPECT_EXIT(host::endForFault(*outcome.fault), ::testing::ExitedWithCode(3),
                "^68k fault: illegal instruction at PC " + hex8(code.address()) + "\n  in an unknown routine");
    host::EmulatorFault lowMemory = *outcome.fault;
    lowMemory.kind = host::FaultKind::Memory;
    EXPECT_EXIT(host::endForFault(lowMemory), ::testing::ExitedWithCode(1),
                "^68k emulator: not enough memory to run 68k code \\(is the address space limited, ulimit -v\\?\\)\n$");
}

TEST_P(Backend, StackOutsideTheArenaIsAFault) {
    Code68k code{0x4E75};
    regs.R[host::A7] = 0x100;
    const host::EmulatorOutcome outcome = runCode(*emulator, code.address(), 0, regs);
    ASSERT_FALSE(outcome.returned());
    EXPECT_EQ(outcome.fault->kind, host::FaultKind::Stack);
    EXPECT_EQ(outcome.fault->address, 0x100u);
    EXPECT_STREQ(outcome.fault->what, "stack pointer 0x00000100 outside the arena");
}

// A fault leaves the file being written to its owner: when the emulator goes, so does the
// temporary, and the file it was to replace stays as it was.
TEST_P(Backend, AFaultLeavesNoFileHalfWritten) {
    ScratchDir scratch;
    const std::string target = scratch.write("output", bytesOf("old"));
    ArenaString name(target);
    Code68k openThenIllegal{0x4E41, 0x4AFC}; // trap #1 (open a0 for writing); illegal
    Code68k openThenReturn{0x4E41, 0x4E75};  // trap #1; rts
    Code68k returns{0x4E75};
    struct Case {
        const char *name;
        std::function<host::EmulatorOutcome(host::Emulator68k &, EmulatorRegisters &)> run;
        const char *what;
    } cases[] = {
        {"a CPU exception",
         [&](host::Emulator68k &e, EmulatorRegisters &r) { return runCode(e, openThenIllegal.address(), 0, r); },
         "illegal instruction"},
        {"a bad stack on the next call",
         [&](host::Emulator68k &e, EmulatorRegisters &r) {
             call(e, openThenReturn.address(), 0, r);
             r.R[host::A7] = 0x100;
             return runCode(e, returns.address(), 0, r);
         },
         "stack pointer 0x00000100 outside the arena"},
    };
    emulator.reset(); // one backend per case, each ended after its fault
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto own = host::makeEmulator(GetParam());
        EmulatorRegisters r = freshRegisters(*own);
        r.R[host::A0] = name.address();
        r.R[host::D1] = 1; // create
        const host::EmulatorOutcome outcome = c.run(*own, r);
        ASSERT_FALSE(outcome.returned());
        EXPECT_NE(std::string(outcome.fault->what).find(c.what), std::string::npos) << outcome.fault->what;
        EXPECT_EQ(namesIn(scratch.path()).size(), 2u) << "the temporary is there while its owner lives";
        own.reset();
        EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"output"});
        EXPECT_EQ(readFile(target), bytesOf("old"));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Backend, bothCpus(), cpuParamName);
