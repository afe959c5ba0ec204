// The display "hardware": graphics.library, intuition.library, the CIA-A port and the backends.
#ifndef HOST_DISPLAY_DISPLAY_H
#define HOST_DISPLAY_DISPLAY_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Exec;
struct Options;

namespace display {

class Hardware;
struct Installed;

// The display of one machine: its hardware, graphics.library and intuition.library, and the
// window or the headless loop that drives them.
class Display {
  public:
    // Makes graphics.library and intuition.library known to exec, maps the CIA-A page and starts
    // watching for Ctrl-C (SIGINT). Opens the window unless `display=headless`, named after
    // `command` (the program and its arguments as typed); when none can be opened,
    // `display=window` ends the process with exit code 1, and an unset `display` runs headless
    // after one line on standard error.
    Display(Exec &exec, const Options &options, const std::vector<std::string> &command = {});
    // Closes the window and releases what the constructor made, screens still open included. The
    // libraries must not be called after it (exec still lists them until it goes).
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    // Runs the hardware on the process's first thread until `programDone` becomes true. Window: a
    // vertical blank every 20 ms (50 Hz), at which the monitor picture is composed and shown when
    // it may have changed; the left button read into CIA-A; Ctrl-C, Esc or Q in the window,
    // closing the window and SIGINT send the program Ctrl-C. Headless: only SIGINT is watched;
    // WaitTOF counts blanks without waiting.
    void run(const std::atomic<bool> &programDone);

    Hardware &hardware();

  private:
    std::unique_ptr<Installed> installed_;
};

} // namespace display
} // namespace host

#endif
