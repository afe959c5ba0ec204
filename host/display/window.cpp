#include "host/display/window.h"

#include <SDL.h>

#include <stdlib.h>
#include <vector>

namespace host::display {

struct Window::Parts {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    unsigned width = 0, height = 0;
    bool videoStarted = false;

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

std::unique_ptr<Window> Window::open(const Monitor &monitor, std::string &error) {
    // Ctrl-C in the terminal is the platform's to deliver, not SDL's to turn into a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    parts->window = SDL_CreateWindow("vellum display", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     int(monitor.width), int(monitor.height), 0);
    if (parts->window) parts->renderer = SDL_CreateRenderer(parts->window, -1, 0);
    if (parts->renderer)
        parts->texture = SDL_CreateTexture(parts->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                           int(monitor.width), int(monitor.height));
    if (!parts->texture) {
        error = SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<Window>(new Window(std::move(parts)));
}

void Window::present(const Rgb *frame) {
    // SDL_PIXELFORMAT_RGB888 is 0x00RRGGBB in a 32-bit word: the compositor's own format.
    SDL_UpdateTexture(parts_->texture, nullptr, frame, int(parts_->width * sizeof(Rgb)));
    SDL_RenderClear(parts_->renderer);
    SDL_RenderCopy(parts_->renderer, parts_->texture, nullptr, nullptr);
    SDL_RenderPresent(parts_->renderer);
}

Window::Input Window::poll(unsigned waitMs) {
    Input input;
    SDL_Event event;
    bool have = waitMs ? SDL_WaitEventTimeout(&event, int(waitMs)) : SDL_PollEvent(&event);
    while (have) {
        switch (event.type) {
        case SDL_QUIT: input.breakRequested = true; break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) input.breakRequested = true;
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_c && (event.key.keysym.mod & KMOD_CTRL)) input.breakRequested = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) buttonDown_ = event.type == SDL_MOUSEBUTTONDOWN;
            break;
        default: break;
        }
        have = SDL_PollEvent(&event);
    }
    input.buttonDown = buttonDown_;
    return input;
}

} // namespace host::display
