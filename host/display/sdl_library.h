// SDL2, loaded when a window is first wanted: a headless run never maps it. The entry points
// the window uses, looked up by name from the library's ABI-stable name, libSDL2-2.0.so.0.
#ifndef HOST_DISPLAY_SDL_LIBRARY_H
#define HOST_DISPLAY_SDL_LIBRARY_H

#include <SDL.h>

#include <string>

namespace host::display {

// One list for two expansions, so that the table and the code that fills it cannot drift apart:
// SdlLibrary turns each entry into a member, loadSdl into a lookup of the same name.
// X(SDL_PollEvent), for one, becomes a pointer member SDL_PollEvent here and dlsym(handle,
// "SDL_PollEvent") there. A name must be a function that SDL.h declares, and a call through the
// table needs its entry here first. Each entry is required: a single one that the loaded library
// lacks makes loadSdl return null, and no window opens.
#define VELLUM_SDL_ENTRIES(X)                                                                                          \
    X(SDL_SetHint)                                                                                                     \
    X(SDL_InitSubSystem)                                                                                               \
    X(SDL_GetError)                                                                                                    \
    X(SDL_GetDisplayUsableBounds)                                                                                      \
    X(SDL_GetDisplayBounds)                                                                                            \
    X(SDL_CreateWindow)                                                                                                \
    X(SDL_DestroyWindow)                                                                                               \
    X(SDL_ShowWindow)                                                                                                  \
    X(SDL_SetWindowTitle)                                                                                              \
    X(SDL_GetWindowFlags)                                                                                              \
    X(SDL_SetWindowFullscreen)                                                                                         \
    X(SDL_GetWindowSize)                                                                                               \
    X(SDL_SetWindowSize)                                                                                               \
    X(SDL_GetWindowBordersSize)                                                                                        \
    X(SDL_GetWindowDisplayIndex)                                                                                       \
    X(SDL_GetWindowPosition)                                                                                           \
    X(SDL_GetGlobalMouseState)                                                                                         \
    X(SDL_CreateRenderer)                                                                                              \
    X(SDL_DestroyRenderer)                                                                                             \
    X(SDL_SetRenderDrawColor)                                                                                          \
    X(SDL_GetRendererOutputSize)                                                                                       \
    X(SDL_RenderClear)                                                                                                 \
    X(SDL_RenderCopy)                                                                                                  \
    X(SDL_RenderPresent)                                                                                               \
    X(SDL_CreateTexture)                                                                                               \
    X(SDL_DestroyTexture)                                                                                              \
    X(SDL_UpdateTexture)                                                                                               \
    X(SDL_WaitEventTimeout)                                                                                            \
    X(SDL_PollEvent)                                                                                                   \
    X(SDL_PushEvent)

// Function pointers in place of linking against SDL2. loadSdl holds the one instance it hands out,
// fills it once under std::call_once and returns it as const, so callers read it without a lock.
// When a lookup fails the other members may still be filled, but loadSdl then returns null instead
// of the table.
struct SdlLibrary {
// decltype takes the pointer's type from SDL.h's own declaration without evaluating its operand,
// so nothing here makes the linker look for the symbol. The :: keeps the lookup at global scope,
// since the member being declared has the same name.
#define VELLUM_SDL_ENTRY(name) decltype(&::name) name = nullptr;
    // The list brings no separators: each semicolon comes from the macro above, which is undefined
    // afterwards so that loadSdl can give the same name another body.
    VELLUM_SDL_ENTRIES(VELLUM_SDL_ENTRY)
#undef VELLUM_SDL_ENTRY
};

// The library, loaded on the first call and kept to the process's end. Null, with the reason,
// when it or one of its entry points is missing.
const SdlLibrary *loadSdl(std::string &error);

} // namespace host::display

#endif
