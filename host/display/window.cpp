// The window: SDL2 with its default renderer, the picture streamed into one texture.
#include "host/display/window.h"

#include "host/display/sdl_library.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <langinfo.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace host::display {
namespace {

// A size (never negative) rounded half up, as lround rounds it, without libm: a run that opens
// no window need not load it. (x - whole is exact for such sizes.)
int roundedSize(double x) {
    const long whole = long(x);
    return int(x - double(whole) >= 0.5 ? whole + 1 : whole);
}

} // namespace

Placement placePicture(unsigned pictureWidth, unsigned pictureHeight, int outputWidth, int outputHeight,
                       bool wholeScale) {
    if (!pictureWidth || !pictureHeight || outputWidth <= 0 || outputHeight <= 0) return {};
    double fit = std::min(double(outputWidth) / pictureWidth, double(outputHeight) / pictureHeight);
    double scale = wholeScale && fit >= 1 ? std::floor(fit) : fit;
    Placement p;
    p.width = std::min(outputWidth, roundedSize(pictureWidth * scale));
    p.height = std::min(outputHeight, roundedSize(pictureHeight * scale));
    p.x = (outputWidth - p.width) / 2;
    p.y = (outputHeight - p.height) / 2;
    return p;
}

namespace {

const SdlLibrary *sdl = nullptr;       // set by the first available() that succeeds
std::atomic<bool> videoStarted{false}; // wake() may push events from then on

// The first size: about 85 % of the usable desktop, never below 1x where 1x fits on it (on a
// smaller desktop the window would run off it, and the picture with it).
void firstSize(const Monitor &monitor, int &width, int &height) {
    width = int(monitor.width);
    height = int(monitor.height);
    SDL_Rect usable;
    if (sdl->SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    const double fits = std::min(double(usable.h) / monitor.height, double(usable.w) / monitor.width);
    const double scale = 0.85 * fits;
    if (scale <= 1 && fits >= 1) return;
    width = roundedSize(monitor.width * scale);
    height = roundedSize(monitor.height * scale);
}

} // namespace

struct Window::Parts {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    unsigned width = 0, height = 0; // the monitor picture
    bool wholeScale = false;

    // SDL's video subsystem stays up until the process ends: quitting it unloads the X
    // libraries, and what they still hold would read as leaks under the sanitizers.
    ~Parts() {
        if (texture) sdl->SDL_DestroyTexture(texture);
        if (renderer) sdl->SDL_DestroyRenderer(renderer);
        if (window) sdl->SDL_DestroyWindow(window);
    }
};

Window::Window(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Window::~Window() = default;

bool Window::available(std::string &error) {
    if (videoStarted) return true;
    // A display is one a user can see: SDL would otherwise settle for its off-screen driver.
    // SDL_VIDEODRIVER, when set, is taken as asked.
    struct Choice {
        const char *driver, *variable;
    };
    std::vector<Choice> choices;
    const char *asked = getenv("SDL_VIDEODRIVER");
    if (asked) {
        choices.push_back({nullptr, nullptr});
    } else {
        if (getenv("DISPLAY")) choices.push_back({"x11", "DISPLAY"});
        if (getenv("WAYLAND_DISPLAY")) choices.push_back({"wayland", "WAYLAND_DISPLAY"});
    }
    if (choices.empty()) {
        error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    std::string why;
    const SdlLibrary *library = loadSdl(why);
    if (!library) {
        error = "no video driver (" + why + ")";
        return false;
    }
    // The title is UTF-8 ("320×256"): SDL hands it to X through the C library's multibyte
    // conversion, which in the "C" locale every process starts in passes the bytes as Latin-1
    // and sets no UTF-8 title at all. The user's locale when it is UTF-8, else C.UTF-8.
    if (!setlocale(LC_CTYPE, "") || strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
    // Ctrl-C in the terminal is the platform's to deliver, not SDL's to turn into a quit event.
    library->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    library->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Closing the window is one request, not a close and a quit.
    library->SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The press that gives the window the focus is a press in it: CIA-A's button is down.
    library->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    for (const Choice &choice : choices) {
        if (choice.driver) library->SDL_SetHint(SDL_HINT_VIDEODRIVER, choice.driver);
        if (library->SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            sdl = library;
            videoStarted = true;
            return true;
        }
        if (!error.empty()) error += "; ";
        if (choice.variable)
            error += std::string("the display ") + choice.variable + "=" + getenv(choice.variable) +
                     " cannot be reached";
        else error += std::string("no video driver (SDL_VIDEODRIVER=") + asked + ": " + library->SDL_GetError() + ")";
    }
    return false;
}

void Window::wake() {
    if (!videoStarted) return;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    sdl->SDL_PushEvent(&event);
}

std::unique_ptr<Window> Window::open(const Monitor &monitor, const std::string &title, std::string &error) {
    if (!available(error)) return nullptr;
    auto parts = std::make_unique<Parts>();
    parts->width = monitor.width;
    parts->height = monitor.height;
    int width, height;
    firstSize(monitor, width, height);
    // Hidden until the renderer is in place: making one may drop the window and make another
    // (an OpenGL renderer needs a window of its own kind), and a user would see both.
    parts->window = sdl->SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (parts->window) parts->renderer = sdl->SDL_CreateRenderer(parts->window, -1, 0);
    if (parts->renderer)
        parts->texture = sdl->SDL_CreateTexture(parts->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                                int(monitor.width), int(monitor.height));
    if (!parts->texture) {
        error = sdl->SDL_GetError();
        return nullptr;
    }
    sdl->SDL_SetRenderDrawColor(parts->renderer, 0, 0, 0, 255);
    sdl->SDL_ShowWindow(parts->window);
    return std::unique_ptr<Window>(new Window(std::move(parts)));
}

void Window::present(const Rgb *frame) {
    // SDL_PIXELFORMAT_RGB888 is 0x00RRGGBB in a 32-bit word: the compositor's own format.
    sdl->SDL_UpdateTexture(parts_->texture, nullptr, frame, int(parts_->width * sizeof(Rgb)));
    redraw();
}

void Window::redraw() {
    int width = 0, height = 0;
    sdl->SDL_GetRendererOutputSize(parts_->renderer, &width, &height);
    Placement p = placePicture(parts_->width, parts_->height, width, height, parts_->wholeScale);
    SDL_Rect to{p.x, p.y, p.width, p.height};
    sdl->SDL_RenderClear(parts_->renderer); // the whole window: the bars are black
    sdl->SDL_RenderCopy(parts_->renderer, parts_->texture, nullptr, &to);
    sdl->SDL_RenderPresent(parts_->renderer);
}

void Window::setTitle(const std::string &title) { sdl->SDL_SetWindowTitle(parts_->window, title.c_str()); }

// Full screen as SDL made it, or as the window manager made it: SDL does not learn of the
// latter, so leaving it takes a round through SDL's own full screen.
void Window::toggleFullScreen() {
    SDL_Window *w = parts_->window;
    if (sdl->SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) {
        sdl->SDL_SetWindowFullscreen(w, 0);
        return;
    }
    SDL_Rect screen;
    int width = 0, height = 0;
    sdl->SDL_GetWindowSize(w, &width, &height);
    bool covers = sdl->SDL_GetDisplayBounds(sdl->SDL_GetWindowDisplayIndex(w), &screen) == 0 && width >= screen.w &&
                  height >= screen.h;
    sdl->SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (covers) sdl->SDL_SetWindowFullscreen(w, 0);
}

// The window at `scale` times the monitor picture, or at the largest whole scale that the
// usable desktop (less the window's frame) takes, at least 1x. Out of full screen first.
void Window::setScale(int scale) {
    SDL_Window *w = parts_->window;
    if (sdl->SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) sdl->SDL_SetWindowFullscreen(w, 0);
    SDL_Rect usable;
    int top = 0, left = 0, bottom = 0, right = 0;
    sdl->SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
    if (sdl->SDL_GetDisplayUsableBounds(sdl->SDL_GetWindowDisplayIndex(w), &usable) == 0) {
        int fits = std::min((usable.w - left - right) / int(parts_->width),
                            (usable.h - top - bottom) / int(parts_->height));
        scale = std::max(1, std::min(scale, fits));
    }
    sdl->SDL_SetWindowSize(w, scale * int(parts_->width), scale * int(parts_->height));
}

void Window::handle(const SDL_Event &event, Input &input) {
    switch (event.type) {
    case SDL_QUIT: ++input.breakRequests; break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: ++input.breakRequests; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            input.redraw = true;
            takeHeldButton();
            break;
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_FOCUS_GAINED: takeHeldButton(); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: {
        // A key held down repeats: one press is one request, or the second Ctrl-C would follow.
        if (event.key.repeat) break;
        SDL_Keycode key = event.key.keysym.sym;
        Uint16 mod = event.key.keysym.mod;
        bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT, plain = !ctrl && !alt;
        if ((key == SDLK_c && ctrl) || (plain && (key == SDLK_ESCAPE || key == SDLK_q))) {
            ++input.breakRequests;
        } else if (key == SDLK_s && plain) {
            parts_->wholeScale = !parts_->wholeScale;
            input.redraw = true;
        } else if (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt)) {
            toggleFullScreen();
            input.redraw = true;
        } else if (key >= SDLK_1 && key <= SDLK_4 && plain) {
            setScale(int(key - SDLK_0));
            input.redraw = true;
        } else if (key == SDLK_F12 && plain) {
            ++input.screenshots;
        } else if (key == SDLK_p && plain) {
            ++input.pauses;
        } else if (key == SDLK_n && plain) {
            ++input.steps;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            buttonDown_ = event.type == SDL_MOUSEBUTTONDOWN;
            heldSinceOpening_ = downByServer_ = false;
        }
        break;
    default: break;
    }
}

// A press that began before the window was under the pointer comes as no event (the server
// reports it to the window it began in), so a button held since before the window opened is
// read from the server itself. Only that one: a press that begins later, outside the window
// (dragging another window across this one, or this one's frame), is not a press in the window.
void Window::takeHeldButton() {
    if (!heldSinceOpening_) return;
    if (serverButtonDown(true)) buttonDown_ = downByServer_ = true;
}

// The server's left button; with `overWindowOnly`, only while the pointer is over the window.
// Once seen up, no press from before the opening is held any more.
bool Window::serverButtonDown(bool overWindowOnly) {
    int x = 0, y = 0, left = 0, top = 0, width = 0, height = 0;
    const bool down = (sdl->SDL_GetGlobalMouseState(&x, &y) & SDL_BUTTON_LMASK) != 0;
    if (!down) heldSinceOpening_ = false;
    if (!down || !overWindowOnly) return down;
    sdl->SDL_GetWindowPosition(parts_->window, &left, &top);
    sdl->SDL_GetWindowSize(parts_->window, &width, &height);
    return x >= left && x < left + width && y >= top && y < top + height;
}

Window::Input Window::poll(unsigned waitMs) {
    Input input;
    SDL_Event event;
    bool have = waitMs ? sdl->SDL_WaitEventTimeout(&event, int(waitMs)) : sdl->SDL_PollEvent(&event);
    while (have) {
        handle(event, input);
        have = sdl->SDL_PollEvent(&event);
    }
    // Until the button is first seen up, a press from before the opening may be held (released
    // with no event of this window's, it would stay "held" for good). A button taken from the
    // server is let go when the server has it up: its release goes to the window the press
    // began in, not to this one.
    if (heldSinceOpening_ || downByServer_) {
        const bool down = serverButtonDown(false);
        if (downByServer_ && !down) buttonDown_ = downByServer_ = false;
    }
    input.buttonDown = buttonDown_;
    return input;
}

} // namespace host::display
