#include "host/display/sdl_library.h"

#include <dlfcn.h>
#include <mutex>

namespace host::display {

const SdlLibrary *loadSdl(std::string &error) {
    static SdlLibrary library;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: SDL's video drivers load the X or Wayland libraries, which keep
        // pointers into it until the process ends.
        void *handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char *why = dlerror();
            failure = std::string("cannot load SDL2: ") + (why ? why : "libSDL2-2.0.so.0 not found");
            return;
        }
#define VELLUM_SDL_ENTRY(name)                                                                                         \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));                                     \
    if (!library.name && failure.empty()) failure = "SDL2 has no " #name;
        VELLUM_SDL_ENTRIES(VELLUM_SDL_ENTRY)
#undef VELLUM_SDL_ENTRY
    });
    if (!failure.empty()) {
        error = failure;
        return nullptr;
    }
    return &library;
}

} // namespace host::display
