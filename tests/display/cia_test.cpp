// CIA-A port A read as a program reads it: a plain byte read at 0xBFE001, each one seen.
#include "display_fixture.h"

#include "host/display/cia.h"

#include <hardware/cia.h>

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
        options.trace = (scratch / "trace").string();
        start(options);
        std::vector<UBYTE> seen;
        for (size_t i = 0; i < c.reads.size(); ++i) seen.push_back(readPort());
        EXPECT_EQ(seen, c.reads);
        EXPECT_EQ(host::display::cia::reads(), c.reads.size());

        std::vector<std::string> want;
        for (UBYTE value : c.reads) want.push_back("CIA-A 0xbfe001 -> " + host::hex(value));
        std::vector<std::string> lines = readLines(options.trace), cia;
        for (const std::string &line : lines)
            if (line.rfind("CIA-A", 0) == 0) cia.push_back(line);
        EXPECT_EQ(cia, want);
        stop();
    }
}

TEST_F(DisplayTest, PortWritesAreForgottenAndNotCountedAsReads) {
    host::Options options;
    options.buttonAfter = 1;
    start(options);
    *(volatile UBYTE *)CIAA_PRA_ADDRESS = 0x03;
    EXPECT_EQ(host::display::cia::reads(), 0u);
    EXPECT_EQ(readPort(), 0xFE);
    EXPECT_EQ(readPort(), 0xBE);
}

TEST_F(DisplayTest, WindowButtonHoldsThePortDown) {
    start();
    EXPECT_EQ(readPort(), 0xFE);
    host::display::cia::setMouseButton(true);
    EXPECT_EQ(readPort(), 0xBE);
    host::display::cia::setMouseButton(false);
    EXPECT_EQ(readPort(), 0xFE);
}

TEST_F(DisplayTest, FaultsElsewhereStillEndTheProgram) {
    start();
    EXPECT_DEATH(*reinterpret_cast<volatile int *>(unmapped) = 1, "");
    EXPECT_EQ(readPort(), 0xFE) << "the port still works after a fault that was not ours";
}

} // namespace
