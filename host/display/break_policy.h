// Ctrl-C: where it comes from (the terminal's SIGINT, the window's keys and close button) and
// what the platform does with it.
//
// Each request sends the program its Ctrl-C signal. A program that never waits for it (flipbook
// ends only on the mouse button) would leave the user no way out, so a second request while the
// first is still untaken ends the process with exit code 130, and a first one left untaken for a
// second earns one line on standard error that says so (once per run). Standard output is the
// program's alone.
#ifndef HOST_DISPLAY_BREAK_POLICY_H
#define HOST_DISPLAY_BREAK_POLICY_H

#include <chrono>

namespace host {
class Exec;
}

namespace host::display {

// SIGINT, caught while watched: the handler only writes a byte into a pipe (async-signal-safe),
// which the hardware thread reads.
namespace terminal_break {
void watch();    // installs the handler; one line on standard error when it cannot
void unwatch();  // puts the previous handler back
int fd();        // readable once a SIGINT came (-1 when not watched)
unsigned take(); // how many SIGINTs came since the last call

// A headless run whose program has the process's only thread: no one reads the pipe, so from now
// on the handler answers SIGINT itself as BreakPolicy would (without a window), the hint a
// second later coming from SIGALRM. A SIGINT that came before is answered at once.
void answerInHandler(Exec &exec);
void stopAnswering(); // back to the pipe, and no hint to come
} // namespace terminal_break

class BreakPolicy {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kPatience = std::chrono::seconds(1);

    // `window`: the hint names closing the window too.
    BreakPolicy(Exec &exec, bool window) : exec_(exec), window_(window) {}

    // One Ctrl-C or close. Does not return when it is the second one untaken.
    void request(Clock::time_point now);

    // At each vertical blank: true while a Ctrl-C sent is untaken; prints the hint once when one
    // has been untaken for kPatience.
    bool untaken(Clock::time_point now);

  private:
    Exec &exec_;
    bool window_;
    bool waiting_ = false; // a Ctrl-C was sent and not seen taken yet
    Clock::time_point sentAt_;
    bool hinted_ = false;
};

} // namespace host::display

#endif
