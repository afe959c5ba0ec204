// SIGINT from the terminal, as the display's loop takes it.
#include "host/display/break_policy.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace host::display;

// Each SIGINT handled before the loop looks is a request of its own: two Ctrl-Cs within one of
// the loop's waits are the second Ctrl-C that ends a program which takes neither.
TEST(TerminalBreak, EachSigintIsARequestOfItsOwn) {
    terminal_break::watch();
    EXPECT_EQ(terminal_break::take(), 0u);
    for (int i = 0; i < 3; ++i) raise(SIGINT); // the handler runs before raise returns
    EXPECT_EQ(terminal_break::take(), 3u);
    EXPECT_EQ(terminal_break::take(), 0u);
    terminal_break::unwatch();
}

} // namespace
