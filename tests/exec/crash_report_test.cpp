// A native crash ends with the short report and its exit code, not a bare signal: also when the
// stack pointer is gone, with the CIA-A page's fault handler in front of the report's.
#include "host/display/cia.h"
#include "host/exec/arena.h"
#include "host/exec/options.h"
#include "host/startup/crash_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A load through a stack pointer that points at nothing: no signal frame fits on that stack.
[[noreturn]] void crashWithTheStackGone() {
    host::startup::reportNativeCrashes();
    host::startup::giveThreadSignalStack();
    std::string error;
    if (!host::display::cia::install(host::display::cia::buttonsFor(host::Options{}), error)) _exit(100);
#if defined(__x86_64__)
    asm volatile("movq $16, %%rsp\n\tmovq (%%rsp), %%rax" ::: "rax", "memory");
#elif defined(__aarch64__)
    asm volatile("mov x0, #16\n\tmov sp, x0\n\tldr x1, [sp]" ::: "x0", "x1", "memory");
#endif
    __builtin_trap();
}

TEST(CrashReport, AFaultWithTheStackGoneIsReported) {
#if defined(VELLUM_TEST_EMULATOR)
    GTEST_SKIP() << "a death test cannot start this program again under " VELLUM_TEST_EMULATOR;
#elif !defined(__x86_64__) && !defined(__aarch64__)
    GTEST_SKIP() << "no stack pointer to take away on this CPU";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashWithTheStackGone(), ::testing::ExitedWithCode(host::startup::kNativeCrashExitCode),
                "^native crash: SIGSEGV \\(invalid memory access\\) at address 0x0*10, native PC ");
}

} // namespace
