#include "host/exec/arena.h"
#include "support/file_io.h"
#include "support/process.h"

#include <exec/types.h>

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

TEST(Arena, BlocksAreZeroedAlignedInsideAndReused) {
    host::arena::map();
    size_t before = host::arena::bytesInUse();
    auto *a = static_cast<unsigned char *>(host::arena::alloc(100));
    auto *b = static_cast<unsigned char *>(host::arena::alloc(5000, 4096));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(host::arena::contains(IPTR(a), 100));
    EXPECT_GE(host::arena::address(a), host::arena::kHeap);
    EXPECT_EQ(IPTR(b) % 4096, 0u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a[i], 0);
    // Dirty the block, so that the zero read back at c[50] can only come from alloc clearing it.
    memset(a, 0xAA, 100);
    host::arena::free(a);
    auto *c = static_cast<unsigned char *>(host::arena::alloc(100));
    EXPECT_EQ(c, a); // first fit takes the freed block again, cleared
    EXPECT_EQ(c[50], 0);
    host::arena::free(b);
    host::arena::free(c);
    EXPECT_EQ(host::arena::bytesInUse(), before);
    EXPECT_EQ(host::arena::alloc(host::arena::kSize), nullptr); // more than there is: null, no abort
    EXPECT_EQ(host::arena::alloc(0), nullptr);
}

TEST(Arena, ContainsChecksBothEnds) {
    using namespace host::arena;
    EXPECT_TRUE(contains(kBase, kSize));
    EXPECT_FALSE(contains(kBase - 1, 1));
    EXPECT_FALSE(contains(kEnd - 4, 5));
    // In 32 bits this range wraps to an end of 0x10, below kEnd, so comparing start + size with
    // kEnd is not enough.
    EXPECT_FALSE(contains(0xFFFFFFF0u, 0x20));
    EXPECT_TRUE(contains(kEnd, 0));
}

std::string probe() { return builtProgram("startup_probe"); }

TEST(StartUp, RunsMainOnTheArenaWithItsArgumentsAndExitCode) {
    ProcessResult r = runProcess({probe(), "7", "two words"}, {"AMIHOST_OPTIONS=display=headless"});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.out, "argc 3\narg 7 arena\narg two words arena\nstack arena\nIExec set\n");
    EXPECT_EQ(r.err, "");
}

TEST(StartUp, BadOptionsEndTheProgramBeforeMainWithCode2) {
    const std::pair<const char *, const char *> cases[] = {
        {"AMIHOST_OPTIONS=nosuch=1", "AMIHOST_OPTIONS: unknown key 'nosuch'\n"},
        {"AMIHOST_OPTIONS=button_after=x", "AMIHOST_OPTIONS: bad value 'x' for key 'button_after'\n"},
        {"AMIHOST_OPTIONS=fail=Bogus@1", "AMIHOST_OPTIONS: unknown operation 'Bogus' for key 'fail' (known: "
                                         "OpenLibrary, GetInterface, MakeInterfaceTags, EmulateTags, OpenScreen)\n"},
        {"AMIHOST_OPTIONS=display=headless:trace=/dev/null/trace",
         "AMIHOST_OPTIONS: cannot write the trace file '/dev/null/trace': Not a directory\n"},
    };
    for (const auto &[env, message] : cases) {
        ProcessResult r = runProcess({probe(), "0"}, {env});
        EXPECT_EQ(r.exitCode, 2) << env;
        EXPECT_EQ(r.out, "") << env;
        EXPECT_EQ(r.err, message) << env;
    }
}

// A run refused before the program starts leaves an earlier trace of that name as it was: the
// trace is opened only by a run that starts.
TEST(StartUp, ARefusedRunLeavesAnEarlierTraceAlone) {
    ScratchDir scratch;
    const std::string trace = scratch.write("trace.txt", bytesOf("an earlier run's trace\n"));
    ProcessResult r = runProcess({probe(), "0"}, {"AMIHOST_OPTIONS=display=headless:trace=" + trace +
                                                  ":capture=" + scratch.file("missing/capture")});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readText(trace), "an earlier run's trace\n");
}

// Takes a page inside the arena's range, then asks for the arena twice; prints both reasons.
[[noreturn]] void mapAroundATakenPage() {
    void *inside = host::arena::pointer(host::arena::kHeap);
    if (mmap(inside, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) != inside) _exit(3);
    std::string first, second;
    bool mapped = host::arena::map(first) || host::arena::map(second);
    fprintf(stderr, "%s|%s\n", first.c_str(), second.c_str());
    _exit(mapped ? 1 : 0);
}

// A range that something else holds is refused with the reason, and a later call gives the
// same answer instead of mapping elsewhere. In a process of its own, whose arena is not yet mapped.
TEST(Arena, ATakenRangeIsRefusedWithTheReason) {
#if defined(VELLUM_TEST_EMULATOR)
    GTEST_SKIP() << "a death test cannot start this program again under " VELLUM_TEST_EMULATOR;
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mapAroundATakenPage(), ::testing::ExitedWithCode(0),
                "^cannot map 0x10000000 bytes at 0x10000000: the address range is taken\\|"
                "cannot map 0x10000000 bytes at 0x10000000: the address range is taken\n$");
}

// Under a low limit on the address space the arena cannot be had: the message names memory,
// not an address range that something else holds. (AddressSanitizer cannot start so limited.)
TEST(StartUp, AnArenaWithoutMemoryIsReportedAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
#if defined(VELLUM_TEST_EMULATOR)
    GTEST_SKIP() << "under " VELLUM_TEST_EMULATOR " the limit bounds the emulator's own address space";
#endif
    ProcessResult r = runProcess({"/bin/sh", "-c", "ulimit -v 204800 && exec \"$0\" 0", probe()},
                                 {"AMIHOST_OPTIONS=display=headless"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arena: cannot map 0x10000000 bytes at 0x10000000: not enough memory (is the address space "
                     "limited, ulimit -v?)\n");
}

} // namespace
