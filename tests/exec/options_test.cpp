/*
 * Checks how a line of option text becomes a host::Options, and how its fail list then drives
 * host::FailureInjection. The text is a run of key=value items split by colons; some values are
 * comma lists, and fail and libversion entries join a name and a number with @. parseOptions
 * writes into an object the caller supplies and can be run on it again, while a refusal returns
 * false and puts one message in the error string. FailureInjection takes the parsed pairs and
 * counts calls by operation name, each object keeping counts of its own.
 */
#include "host/exec/options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, EveryKeyTakesItsValues) {
    host::Options o;
    std::string error;
    ASSERT_TRUE(host::parseOptions("display=headless:capture=/tmp/c:button=down:button_after=3:break=wait:"
                                   "trace=/tmp/t:fail=OpenScreen@2,GetInterface@1:nolib=a.library,b.library:"
                                   "libversion=vellum.library@22:libs=/x/libs:columns=720:rows=301:view_dx=-5",
                                   o, error))
        << error;
    EXPECT_EQ(o.display, host::Options::Display::Headless);
    EXPECT_EQ(o.capture, "/tmp/c");
    EXPECT_TRUE(o.buttonDown);
    EXPECT_EQ(o.buttonAfter, 3);
    EXPECT_TRUE(o.breakOnWait);
    EXPECT_EQ(o.trace, "/tmp/t");
    // Two entries have to be there before fail[0] and fail[1] are read.
    ASSERT_EQ(o.fail.size(), 2u);
    EXPECT_EQ(o.fail[0], (std::pair<std::string, unsigned>{"OpenScreen", 2}));
    EXPECT_EQ(o.fail[1], (std::pair<std::string, unsigned>{"GetInterface", 1}));
    EXPECT_EQ(o.nolib, (std::vector<std::string>{"a.library", "b.library"}));
    EXPECT_EQ(o.libversion[0], (std::pair<std::string, unsigned>{"vellum.library", 22}));
    EXPECT_EQ(o.libs, "/x/libs");
    EXPECT_EQ(o.columns, 720u);
    EXPECT_EQ(o.rows, 301u);
    EXPECT_EQ(o.viewDx, -5);
}

TEST(Options, DefaultsAndEmptyText) {
    host::Options o;
    std::string error;
    ASSERT_TRUE(host::parseOptions("", o, error));
    EXPECT_EQ(o.display, host::Options::Display::Window);
    EXPECT_TRUE(o.captureDisplay);
    EXPECT_EQ(o.columns, 640u);
    EXPECT_EQ(o.rows, 256u);
    EXPECT_EQ(o.viewDx, 129);
    // -1 can come only from the default: the parser refuses button_after=-1, as the table of bad
    // values below shows.
    EXPECT_EQ(o.buttonAfter, -1);
    // The empty item between two colons is passed over, as are the trailing colons of the next
    // text, which also shows a later parse replacing an earlier value.
    ASSERT_TRUE(host::parseOptions("display=auto::capture_display=off", o, error));
    EXPECT_EQ(o.display, host::Options::Display::Auto);
    EXPECT_FALSE(o.captureDisplay);
    ASSERT_TRUE(host::parseOptions("display=window::", o, error));
    EXPECT_EQ(o.display, host::Options::Display::Window);
}

const std::string kKnownOperations = " (known: OpenLibrary, GetInterface, MakeInterfaceTags, EmulateTags, OpenScreen)";

// Numbers are held to ranges: 65536 and 70000 exceed an unsigned 16-bit value, 40000 a signed one.
// A key without = is treated as having an empty value. Operation names match by case, so
// Openscreen is unknown, and the message names that entry alone rather than the whole list.
TEST(Options, UnknownKeysAndBadValuesAreRefusedWithOneLine) {
    const std::pair<const char *, std::string> bad[] = {
        {"colour=red", "unknown key 'colour'"},
        {"display=tv", "bad value 'tv' for key 'display'"},
        {"display", "bad value '' for key 'display'"},
        {"button=pressed", "bad value 'pressed' for key 'button'"},
        {"button_after=-1", "bad value '-1' for key 'button_after'"},
        {"button_after=2x", "bad value '2x' for key 'button_after'"},
        {"break=now", "bad value 'now' for key 'break'"},
        {"capture_display=yes", "bad value 'yes' for key 'capture_display'"},
        {"fail=OpenScreen", "bad value 'OpenScreen' for key 'fail'"},
        {"fail=OpenScreen@0", "bad value 'OpenScreen@0' for key 'fail'"},
        {"fail=@3", "bad value '@3' for key 'fail'"},
        {"libversion=vellum.library@70000", "bad value 'vellum.library@70000' for key 'libversion'"},
        {"nolib=a.library,,b", "bad value 'a.library,,b' for key 'nolib'"},
        {"columns=0", "bad value '0' for key 'columns'"},
        {"rows=65536", "bad value '65536' for key 'rows'"},
        {"view_dx=40000", "bad value '40000' for key 'view_dx'"},
        {"trace=", "bad value '' for key 'trace'"},
        {"fail=Bogus@1", "unknown operation 'Bogus' for key 'fail'" + kKnownOperations},
        {"fail=OpenScreen@1,Openscreen@2", "unknown operation 'Openscreen' for key 'fail'" + kKnownOperations},
    };
    for (const auto &[text, message] : bad) {
        host::Options o;
        std::string error;
        EXPECT_FALSE(host::parseOptions(text, o, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

TEST(Options, FailCountsCallsOfEachOperation) {
    host::Options o;
    std::string error;
    ASSERT_TRUE(host::parseOptions("fail=OpenScreen@2,OpenScreen@4,OpenLibrary@1", o, error));
    host::FailureInjection failures(o.fail);
    std::vector<bool> screens;
    // The list names OpenScreen calls 2 and 4, so calls 1 to 5 give false, true, false, true,
    // false.
    for (int i = 0; i < 5; ++i) screens.push_back(failures.failsNow("OpenScreen"));
    EXPECT_EQ(screens, (std::vector<bool>{false, true, false, true, false}));
    // The five OpenScreen calls did not advance this count: here is OpenLibrary's call 1, which is
    // listed, and then its call 2, which is not.
    EXPECT_TRUE(failures.failsNow("OpenLibrary"));
    EXPECT_FALSE(failures.failsNow("OpenLibrary"));
    // Another part's counts start from zero.
    host::FailureInjection other(o.fail);
    EXPECT_FALSE(other.failsNow("OpenScreen"));
    EXPECT_TRUE(other.failsNow("OpenScreen"));
}

} // namespace

TEST(Options, CpuPicksThe68kBackend) {
    host::Options o;
    std::string error;
    EXPECT_EQ(o.cpu, host::Options::Cpu::Interpreter);
    ASSERT_TRUE(host::parseOptions("cpu=unicorn", o, error)) << error;
    EXPECT_EQ(o.cpu, host::Options::Cpu::Unicorn);
    // Going back on the same object shows that the text sets this value, since the default no
    // longer holds.
    ASSERT_TRUE(host::parseOptions("cpu=interpreter", o, error)) << error;
    EXPECT_EQ(o.cpu, host::Options::Cpu::Interpreter);
    EXPECT_FALSE(host::parseOptions("cpu=musashi", o, error));
    EXPECT_EQ(error, "bad value 'musashi' for key 'cpu'");
}
