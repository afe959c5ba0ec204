// stillview on hostile 68k libraries (hostile_library.S), on both backends: whatever the library
// does, the run ends with one report on standard error and the exit code documented for it,
// never with a bare signal.
#include "support/file_io.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFaultExitCode = 3;       // a 68k fault, reported
constexpr int kNativeCrashExitCode = 4; // a crash of native code, reported

// The native crash report: the signal, where, and where the program's stack lies.
const std::string kNativeCrash = "^native crash: SIG[A-Z]+ \\([a-z ]+\\) at address 0x[0-9a-f]{8,}, native PC "
                                 "0x[0-9a-f]{8,}\n  the program's stack lies in the arena "
                                 "\\(0x10200000-0x10a00000\\), where 68k code can write; the program ends\n$";

// The 68k fault report of the illegal instruction that follows the division, in the first call.
std::string illegalAfterDivision(const std::string &dataRegisters) {
    return "^68k fault: illegal instruction at PC 0x[0-9a-f]{8}\n  in VELL_OpenIFF \\(entry -120 of the library "
           "at 0x[0-9a-f]{8}\\)\n  " +
           dataRegisters + "\n  A0=.*\n  SR=[0-9a-f]{4}; the program ends\n$";
}

struct Case {
    const char *image; // in the hostile folder
    const char *cpu;
    int exitCode;
    std::string report; // a regular expression for the whole of standard error
};

} // namespace

TEST(HostileLibrary, EveryRunEndsWithAReportAndItsExitCode) {
    // A divide overflow leaves the operands as they were and sets V (svs D2: 0xFF), as the 68020
    // does. Unicorn's DIVSL.L departs: the wrapped quotient, a remainder of 0, V clear.
    const std::string divsW = illegalAfterDivision("D0=80000000 D1=ffffffff D2=000000ff D3=00000000 .*");
    const std::string divslL = illegalAfterDivision("D0=00000000 D1=00000000 D2=000000ff D3=80000000 D4=ffffffff "
                                                    "D5=12345678 .*");
    const std::string divslLUnicorn = illegalAfterDivision("D0=00000000 D1=00000000 D2=00000000 D3=80000000 "
                                                           "D4=ffffffff D5=00000000 .*");
    const Case cases[] = {
        // 68k code over the program's native frames, by its own stores and by the services
        {"stack_fill", "interpreter", kNativeCrashExitCode, kNativeCrash},
        {"stack_fill", "unicorn", kNativeCrashExitCode, kNativeCrash},
        {"fill", "interpreter", kNativeCrashExitCode, kNativeCrash},
        {"fill", "unicorn", kNativeCrashExitCode, kNativeCrash},
        {"read", "interpreter", kNativeCrashExitCode, kNativeCrash},
        {"read", "unicorn", kNativeCrashExitCode, kNativeCrash},
        // 0x80000000 / -1
        {"divs_w", "interpreter", kFaultExitCode, divsW},
        {"divs_w", "unicorn", kFaultExitCode, divsW},
        {"divsl_l", "interpreter", kFaultExitCode, divslL},
        {"divsl_l", "unicorn", kFaultExitCode, divslLUnicorn},
    };
    ScratchDir scratch;
    // The file the program names: 64 KiB of zeros, which the read service puts over its frames.
    const std::string picture = scratch.write("zeros.iff", Bytes(64 << 10, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.image) + " on " + c.cpu);
        // A libs folder of the hostile image beside the real interface module.
        const std::string libs = scratch.file(std::string("libs-") + c.image);
        if (access(libs.c_str(), F_OK) != 0) {
            ASSERT_TRUE(mkdir(libs.c_str(), 0755) == 0);
            ASSERT_EQ(symlink((std::string(VELLUM_HOSTILE_DIR "/") + c.image + ".library").c_str(),
                              (libs + "/vellum.library").c_str()),
                      0);
            ASSERT_EQ(symlink(VELLUM_LIBS_DIR "/vellum.library.main", (libs + "/vellum.library.main").c_str()), 0);
        }
        const ProcessResult run = runProcess(
            {"timeout", "60", builtProgram("stillview"), picture},
            {"AMIHOST_OPTIONS=display=headless:cpu=" + std::string(c.cpu) + ":libs=" + libs});
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer sees the stores into the frames in use (by the interpreter, by the
        // services) before anything runs on them, and ends the run with its own report.
        if (c.exitCode == kNativeCrashExitCode && run.err.find("ERROR: AddressSanitizer: stack-") != std::string::npos)
            continue;
#endif
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(std::regex_search(run.err, std::regex(c.report))) << run.err;
    }
}
