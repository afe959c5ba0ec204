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
    // watching for Ctrl-C (SIGINT). Unless `display=headless`, a window opens with the first
    // screen, named after `command` (the program and its arguments as typed) and the screen's
    // facts. Not ready, with the line that says why in `error`, when the run cannot start:
    // `display=window` (the default) and no window to be had, or a capture folder that is not
    // fit (`display=auto` runs headless instead, after one line on standard error); or, with
    // setUpFailed(), when the CIA-A page cannot be made. A capture
    // that fails during the run ends the process with kCaptureFailedExit.
    Display(Exec &exec, const Options &options, const std::vector<std::string> &command, std::string &error);
    // Closes the window and releases what the constructor made, screens still open included. The
    // libraries must not be called after it (exec still lists them until it goes).
    ~Display();
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool ready() const { return installed_ != nullptr; }
    // Not ready because the machine itself could not be made (not the run's settings).
    bool setUpFailed() const { return setUpFailed_; }

    // True when the run shows its screens in a window (or would, once it has one); false when
    // headless. Only a window needs closing before the process ends.
    bool windowed() const;

    // Runs the hardware on the process's first thread until `programDone` becomes true. Window: a
    // vertical blank every 20 ms (50 Hz), at which the monitor picture is composed and shown when
    // it may have changed; the left button read into CIA-A; Ctrl-C, Esc or Q in the window,
    // closing the window and SIGINT send the program Ctrl-C; P pauses the blanks, N gives one
    // while paused, F12 writes the monitor picture into the current folder. Headless: only SIGINT
    // is watched; WaitTOF counts blanks without waiting.
    void run(const std::atomic<bool> &programDone);

    // The program has ended: run() returns at once, not at its next timer (any thread).
    void wake();

    // Headless, the program may run on the process's first thread itself, which then has no loop
    // to watch for SIGINT: from now until run() the SIGINT handler answers it, as run() would.
    void answerBreaksInHandler();

    Hardware &hardware(); // only when ready()

  private:
    std::unique_ptr<Installed> installed_;
    bool setUpFailed_ = false;
};

} // namespace display
} // namespace host

#endif
