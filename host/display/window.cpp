// The window: SDL2 with its default renderer, the picture streamed into one texture.
#include "host/display/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdlib.h>
#include <vector>

namespace host::display {

Placement placePicture(unsigned pictureWidth, unsigned pictureHeight, int outputWidth, int outputHeight,
                       bool wholeScale) {
    if (!pictureWidth || !pictureHeight || outputWidth <= 0 || outputHeight <= 0) return {};
    double fit = std::min(double(outputWidth) / pictureWidth, double(outputHeight) / pictureHeight);
    double scale = wholeScale && fit >= 1 ? std::floor(fit) : fit;
    Placement p;
    p.width = std::min(outputWidth, int(std::lround(pictureWidth * scale)));
    p.height = std::min(outputHeight, int(std::lround(pictureHeight * scale)));
    p.x = (outputWidth - p.width) / 2;
    p.y = (outputHeight - p.height) / 2;
    return p;
}

namespace {

// The first size: about 85 % of the usable desktop, never below 1x.
void firstSize(const Monitor &monitor, int &width, int &height) {
    width = int(monitor.width);
    height = int(monitor.height);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
    double scale = 0.85 * std::min(double(usable.h) / monitor.height, double(usable.w) / monitor.width);
    if (scale <= 1) return;
    width = int(std::lround(monitor.width * scale));
    height = int(std::lround(monitor.height * scale));
}

} // namespace

struct Window::Parts {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    unsigned width = 0, height = 0; // the monitor picture
    bool videoStarted = false;
    bool wholeScale = false;

    // SDL's video subsystem stays up until the process ends: quitting it unloads the X
    // libraries, and what they still hold would read as leaks under the sanitizers.
    ~Parts() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

Window::Window(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Window::~Window() = default;

std::unique_ptr<Window> Window::open(const Monitor &monitor, const std::string &title, std::string &error) {
    // Ctrl-C in the terminal is the platform's to deliver, not SDL's to turn into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Closing the window is one request, not a close and a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    auto parts = std::make_unique<Parts>();
    parts->width = monitor.width;
    parts->height = monitor.height;
    // A display is one a user can see: SDL would otherwise settle for its off-screen driver.
    // SDL_VIDEODRIVER, when set, is taken as asked.
    std::vector<const char *> drivers;
    if (getenv("SDL_VIDEODRIVER")) {
        drivers.push_back(nullptr);
    } else {
        if (getenv("DISPLAY")) drivers.push_back("x11");
        if (getenv("WAYLAND_DISPLAY")) drivers.push_back("wayland");
    }
    if (drivers.empty()) {
        error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    for (const char *driver : drivers) {
        if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            parts->videoStarted = true;
            break;
        }
        error = SDL_GetError();
    }
    if (!parts->videoStarted) return nullptr;
    int width, height;
    firstSize(monitor, width, height);
    // Hidden until the renderer is in place: making one may drop the window and make another
    // (an OpenGL renderer needs a window of its own kind), and a user would see both.
    parts->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (parts->window) parts->renderer = SDL_CreateRenderer(parts->window, -1, 0);
    if (parts->renderer)
        parts->texture = SDL_CreateTexture(parts->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           int(monitor.width), int(monitor.height));
    if (!parts->texture) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_SetRenderDrawColor(parts->renderer, 0, 0, 0, 255);
    SDL_ShowWindow(parts->window);
    return std::unique_ptr<Window>(new Window(std::move(parts)));
}

void Window::present(const Rgb *frame) {
    // SDL_PIXELFORMAT_RGB888 is 0x00RRGGBB in a 32-bit word: the compositor's own format.
    SDL_UpdateTexture(parts_->texture, nullptr, frame, int(parts_->width * sizeof(Rgb)));
    redraw();
}

void Window::redraw() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(parts_->renderer, &width, &height);
    Placement p = placePicture(parts_->width, parts_->height, width, height, parts_->wholeScale);
    SDL_Rect to{p.x, p.y, p.width, p.height};
    SDL_RenderClear(parts_->renderer); // the whole window: the bars are black
    SDL_RenderCopy(parts_->renderer, parts_->texture, nullptr, &to);
    SDL_RenderPresent(parts_->renderer);
}

void Window::setTitle(const std::string &title) { SDL_SetWindowTitle(parts_->window, title.c_str()); }

// Full screen as SDL made it, or as the window manager made it: SDL does not learn of the
// latter, so leaving it takes a round through SDL's own full screen.
void Window::toggleFullScreen() {
    SDL_Window *w = parts_->window;
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) {
        SDL_SetWindowFullscreen(w, 0);
        return;
    }
    SDL_Rect screen;
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    bool covers = SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &screen) == 0 && width >= screen.w &&
                  height >= screen.h;
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (covers) SDL_SetWindowFullscreen(w, 0);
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
        case SDL_WINDOWEVENT_SHOWN: input.redraw = true; break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: {
        // A key held down repeats: one press is one request, or the second Ctrl-C would follow.
        if (event.key.repeat) break;
        SDL_Keycode key = event.key.keysym.sym;
        Uint16 mod = event.key.keysym.mod;
        bool ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
        if ((key == SDLK_c && ctrl) || (!ctrl && !alt && (key == SDLK_ESCAPE || key == SDLK_q))) {
            ++input.breakRequests;
        } else if (key == SDLK_s && !ctrl && !alt) {
            parts_->wholeScale = !parts_->wholeScale;
            input.redraw = true;
        } else if (key == SDLK_F11 || ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt)) {
            toggleFullScreen();
            input.redraw = true;
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) buttonDown_ = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    default: break;
    }
}

Window::Input Window::poll(unsigned waitMs) {
    Input input;
    SDL_Event event;
    bool have = waitMs ? SDL_WaitEventTimeout(&event, int(waitMs)) : SDL_PollEvent(&event);
    while (have) {
        handle(event, input);
        have = SDL_PollEvent(&event);
    }
    input.buttonDown = buttonDown_;
    return input;
}

} // namespace host::display
