// The window backend (SDL2): one window showing the monitor picture at one window pixel per
// monitor pixel. Made, used and closed on the process's first thread only.
#ifndef HOST_DISPLAY_WINDOW_H
#define HOST_DISPLAY_WINDOW_H

#include "host/display/compositor.h"

#include <memory>
#include <string>

namespace host::display {

class Window {
  public:
    // Null, with the reason, when no window can be opened (no display to open it on).
    static std::unique_ptr<Window> open(const Monitor &monitor, std::string &error);
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Shows a whole monitor picture.
    void present(const Rgb *frame);

    // What the user did since the last call: Ctrl-C in the window or closing it asks for the
    // program's break; the left button's state is the latest one.
    struct Input {
        bool breakRequested = false;
        bool buttonDown = false;
    };
    // Handles window events for up to `waitMs` milliseconds (0: only those already queued).
    Input poll(unsigned waitMs);

  private:
    struct Parts;
    explicit Window(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
    bool buttonDown_ = false;
};

} // namespace host::display

#endif
