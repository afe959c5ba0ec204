// The built module file: a shared object that needs nothing, whose program entry does nothing.
#include "support/process.h"

#include <gtest/gtest.h>

namespace {

const std::string moduleFile = std::string(VELLUM_LIBS_DIR) + "/vellum.library.main";

TEST(ModuleFile, HasNoDynamicDependenciesAndNoUndefinedSymbols) {
    ProcessResult dynamic = runProcess({"/usr/bin/readelf", "-d", "-W", moduleFile});
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err;
    EXPECT_EQ(dynamic.out.find("(NEEDED)"), std::string::npos) << dynamic.out;
    ProcessResult undefined = runProcess({"/usr/bin/nm", "-D", "--undefined-only", moduleFile});
    ASSERT_EQ(undefined.exitCode, 0) << undefined.err;
    EXPECT_EQ(undefined.out, "");
    ProcessResult symbols = runProcess({"/usr/bin/nm", "-D", "--defined-only", moduleFile});
    // The module's own names, then a forwarding routine for each operation of the operation table.
    const char *const names[] = {
        "main_vectors", "MyResident", "InitFunction", "_start", "_Vellum_Obtain", "_Vellum_Release",
#define VELL_OP(slot, name, offset, result, ...) "_Vellum_VELL_" #name,
#include <libraries/vellum_ops.def>
#undef VELL_OP
    };
    for (const char *name : names)
        EXPECT_NE(symbols.out.find(std::string(" ") + name + "\n"), std::string::npos) << name;
}

// Run as a program (the build leaves it executable), it ends at once, says nothing and reports
// no failure.
TEST(ModuleFile, RunningItAsAProgramDoesNothing) {
    ProcessResult run = runProcess({moduleFile, "an", "argument"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

} // namespace
