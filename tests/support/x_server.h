// An X server of a test's own (Xvfb) on a free display number, optionally with a window manager
// (openbox), and what a test does on it: find a program's window, read its geometry and title,
// resize it, type keys and click into it (xdotool, xwininfo, wmctrl), grab a part of the
// screen (ffmpeg).
#ifndef TESTS_SUPPORT_X_SERVER_H
#define TESTS_SUPPORT_X_SERVER_H

#include <string>
#include <sys/types.h>
#include <vector>

class XServer {
  public:
    // False (and nothing left running) when Xvfb, or the window manager asked for, is missing
    // or does not start. `white`: the root window white instead of black.
    bool start(unsigned width, unsigned height, bool windowManager, bool white = false);
    ~XServer();
    const std::string &display() const { return display_; }
    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry &) const = default;
    };
    // The window of a process (0 when it has none within `timeoutMs`).
    unsigned long windowOf(pid_t pid, int timeoutMs) const;
    Geometry geometry(unsigned long window) const;
    std::string title(unsigned long window) const;
    // Runs xdotool or wmctrl with these words, %w standing for `window`: "key Escape",
    // "windowsize %w 800 600", "-i -c %w" (close it). True when it succeeded.
    bool tool(const std::string &program, const std::string &words, unsigned long window) const;

    // The screen's pixels in a rectangle, as a binary PPM (empty when ffmpeg fails).
    std::string grab(const Geometry &area) const;

  private:
    std::string run(const std::vector<std::string> &argv) const; // its standard output; "" on failure
    bool managerAnswers() const;
    pid_t server_ = -1, manager_ = -1;
    std::string display_;
    unsigned width_ = 0, height_ = 0;
};

#endif
