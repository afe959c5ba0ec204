// CIA-A port A read as a program reads it: a plain byte read at 0xBFE001, on either way of the
// port (plain, or each read seen).
#include "display_fixture.h"

#include "host/display/cia.h"

#include <hardware/cia.h>

#include <sys/mman.h>

namespace {

UBYTE readPort() { return *(volatile UBYTE *)CIAA_PRA_ADDRESS; }

// An address nothing is mapped at, hidden from the compiler's bounds checks.
volatile uintptr_t unmapped = 0x10;

TEST_F(DisplayTest, PortFollowsTheButtonOptionsOneReadAtATime) {
    struct Case {
        const char *options;
        std::vector<UBYTE> reads; // bit 6 (0x40) low while the button is down
    } cases[] = {
        {"", {0xFE, 0xFE, 0xFE}},
        {"button=up", {0xFE, 0xFE}},
        {"button=down", {0xBE, 0xBE, 0xBE}},
        {"button_after=2", {0xFE, 0xFE, 0xBE, 0xBE, 0xBE}},
        {"button_after=0", {0xBE, 0xBE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        host::Options options;
        std::string error;
        ASSERT_TRUE(host::parseOptions(c.options, options, error)) << error;
        options.trace = scratch.file("trace");
        start(options);
        std::vector<UBYTE> seen;
        for (size_t i = 0; i < c.reads.size(); ++i) seen.push_back(readPort());
        EXPECT_EQ(seen, c.reads);
        EXPECT_EQ(host::display::cia::reads(), c.reads.size());

        std::vector<std::string> want;
        for (UBYTE value : c.reads) want.push_back("CIA-A 0xbfe001 -> " + host::hex(value));
        std::vector<std::string> lines = linesOf(readText(options.trace)), cia;
        for (const std::string &line : lines)
            if (line.rfind("CIA-A", 0) == 0) cia.push_back(line);
        EXPECT_EQ(cia, want);
        stop();
    }
}

// The two ways of the port: plain loads (the default), or each read seen (the options that
// count or trace the reads). Every behaviour below holds on both.
struct Way {
    const char *options;
    bool traced;
    bool counted;
};
constexpr Way kWays[] = {
    {"", false, false},
    {"button=down", false, false},
    {"button_after=1000000", false, true},
    {"", true, true},
};

host::Options optionsOf(const Way &way, ScratchDir &scratch) {
    host::Options options;
    std::string error;
    EXPECT_TRUE(host::parseOptions(way.options, options, error)) << error;
    if (way.traced) options.trace = scratch.file("trace");
    return options;
}

std::string nameOf(const Way &way) { return std::string(way.options) + (way.traced ? " traced" : ""); }

TEST_F(DisplayTest, OnlyTheCountingOptionsCountReads) {
    for (const Way &way : kWays) {
        SCOPED_TRACE(nameOf(way));
        host::Options options = optionsOf(way, scratch);
        start(options);
        EXPECT_EQ(host::display::cia::counting(), way.counted);
        UBYTE want = options.buttonDown ? 0xBE : 0xFE;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(readPort(), want);
        EXPECT_EQ(host::display::cia::reads(), way.counted ? 3u : 0u);
        EXPECT_EQ(host::display::cia::steppedReads(), 0u);
        stop();
    }
}

TEST_F(DisplayTest, PortWritesAreForgottenAndNotCountedAsReads) {
    for (const Way &way : kWays) {
        SCOPED_TRACE(nameOf(way));
        host::Options options = optionsOf(way, scratch);
        start(options);
        UBYTE want = options.buttonDown ? 0xBE : 0xFE;
        *(volatile UBYTE *)CIAA_PRA_ADDRESS = 0x03;
        EXPECT_EQ(host::display::cia::reads(), 0u);
        EXPECT_EQ(readPort(), want);
        *(volatile UBYTE *)(CIAA_PRA_ADDRESS + 0x100) = 0x03; // the other registers of the page
        EXPECT_EQ(readPort(), want);
        EXPECT_EQ(host::display::cia::reads(), way.counted ? 2u : 0u);
        stop();
    }
}

TEST_F(DisplayTest, WindowButtonHoldsThePortDown) {
    for (const Way &way : kWays) {
        if (std::string(way.options) == "button=down") continue; // held down whatever the window says
        SCOPED_TRACE(nameOf(way));
        start(optionsOf(way, scratch));
        EXPECT_EQ(readPort(), 0xFE);
        host::display::cia::setMouseButton(true);
        EXPECT_EQ(readPort(), 0xBE);
        host::display::cia::setMouseButton(false);
        EXPECT_EQ(readPort(), 0xFE);
        stop();
    }
}

TEST_F(DisplayTest, FaultsElsewhereStillEndTheProgram) {
    for (const Way &way : kWays) {
        SCOPED_TRACE(nameOf(way));
        host::Options options = optionsOf(way, scratch);
        start(options);
        EXPECT_DEATH(*reinterpret_cast<volatile int *>(unmapped) = 1, "");
        EXPECT_EQ(readPort(), options.buttonDown ? 0xBE : 0xFE)
            << "the port still works after a fault that was not ours";
        stop();
    }
}

} // namespace
