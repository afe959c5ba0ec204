// The window backend (SDL2): one resizable window showing the whole monitor picture, as large
// as the window allows with its aspect kept, centred between black bars, nearest neighbour so
// the machine's pixels stay sharp. Made, used and closed on the process's first thread only.
//
// Keys: S switches between that fit and the largest whole-number scale that fits (the fit
// again when not even 1x fits); 1-4 resize the window to that whole scale (the largest the
// desktop takes, when it takes no more); F11 and Alt+Enter toggle desktop full screen; Ctrl-C,
// Esc and Q ask for the program's break, as closing the window does; F12, P and N are the
// machine's (Input).
//
// SDL2 is loaded by the first Window::available(), not linked: a headless run never maps it.
#ifndef HOST_DISPLAY_WINDOW_H
#define HOST_DISPLAY_WINDOW_H

#include "host/display/compositor.h"

#include <memory>
#include <string>

union SDL_Event;

namespace host::display {

// Where a picture of `picture` pixels shows in an output of `output` pixels: centred, scaled by
// the largest factor that fits with the aspect kept, or by the largest whole factor
// (`wholeScale`) when at least 1 fits.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};
Placement placePicture(unsigned pictureWidth, unsigned pictureHeight, int outputWidth, int outputHeight,
                       bool wholeScale);

class Window {
  public:
    // Whether a window can be had: SDL2 loaded and its video started on the display that
    // DISPLAY or WAYLAND_DISPLAY names (SDL_VIDEODRIVER, when set, taken as asked). Maps
    // nothing. False, with the reason in words a user can act on.
    static bool available(std::string &error);

    // Null, with the reason, when no window can be opened (available() first). The window
    // opens at about 85 % of the usable desktop's height, never below 1x.
    static std::unique_ptr<Window> open(const Monitor &monitor, const std::string &title, std::string &error);

    // Ends a poll() that waits, from any thread.
    static void wake();
    ~Window();
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    // Shows a new whole monitor picture.
    void present(const Rgb *frame);
    // Shows the last picture again (after a resize, an expose or a change of scaling).
    void redraw();
    void setTitle(const std::string &title);

    // What the user did since the last call: Ctrl-C, Esc, Q or closing the window ask for the
    // program's break (one request each); the left button's state is the latest one, pressed
    // anywhere in the window; `redraw` when the window must be drawn again.
    struct Input {
        unsigned breakRequests = 0;
        bool buttonDown = false;
        bool redraw = false;
        unsigned screenshots = 0; // F12
        unsigned pauses = 0;      // P: pause, or resume
        unsigned steps = 0;       // N: one blank while paused
    };
    // Handles window events for up to `waitMs` milliseconds (0: only those already queued).
    Input poll(unsigned waitMs);

  private:
    struct Parts;
    explicit Window(std::unique_ptr<Parts> parts);
    void handle(const ::SDL_Event &event, Input &input);
    void takeHeldButton();
    bool serverButtonDown(bool overWindowOnly);
    void toggleFullScreen();
    void setScale(int scale);
    std::unique_ptr<Parts> parts_;
    bool buttonDown_ = false;
    // A press from before the window opened may still be held: the server is asked about it
    // until the button is first seen up (or pressed in the window).
    bool heldSinceOpening_ = true;
    bool downByServer_ = false; // buttonDown_ is the server's word, not a press in the window
};

} // namespace host::display

#endif
