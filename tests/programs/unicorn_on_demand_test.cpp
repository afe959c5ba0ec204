// libunicorn is loaded only when a run asks for Unicorn: the dynamic loader's own account of
// what it loads (LD_DEBUG=libs) says so.
#include "support/process.h"

#include <gtest/gtest.h>

TEST(UnicornOnDemand, OnlyARunOnUnicornLoadsIt) {
    struct Case {
        const char *cpu; // the setting, or empty for the default
        bool loads;
    } cases[] = {{"", false}, {"cpu=interpreter", false}, {"cpu=unicorn", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(*c.cpu ? c.cpu : "the default");
        const ProcessResult run = runProcess(
            {builtProgram("stillview"), "/nonexistent/picture.iff"},
            {"LD_DEBUG=libs", "AMIHOST_OPTIONS=display=headless" + std::string(*c.cpu ? ":" : "") + c.cpu});
        ASSERT_NE(run.err.find("calling init"), std::string::npos) << "the loader said nothing:\n" << run.err;
        EXPECT_EQ(run.err.find("libunicorn") != std::string::npos, c.loads) << run.err;
        EXPECT_LT(run.exitCode, 128) << run.err;
    }
}
