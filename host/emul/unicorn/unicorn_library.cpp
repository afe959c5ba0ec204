#include "host/emul/unicorn/unicorn_library.h"

#include <dlfcn.h>
#include <mutex>

namespace host::emul {
namespace {

// Debian's libunicorn2; the unversioned name where only a development link is installed.
constexpr const char *kNames[] = {"libunicorn.so.2", "libunicorn.so"};

UnicornLibrary library;
bool loaded = false;
std::string failure;

template <typename F>
bool find(void *handle, const char *name, F &entry) {
    entry = reinterpret_cast<F>(dlsym(handle, name));
    if (!entry) failure = std::string("libunicorn has no ") + name;
    return entry != nullptr;
}

void open() {
    // Its own symbols first: libunicorn's thousands of references to itself are then found at
    // once, not after a search of every library the program loaded before (7 ms at each start).
    // AddressSanitizer refuses that binding.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kFlags = RTLD_LAZY | RTLD_LOCAL;
#else
    constexpr int kFlags = RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND;
#endif
    void *handle = nullptr;
    std::string why; // the first name's: the one that should have been there
    for (const char *name : kNames) {
        if ((handle = dlopen(name, kFlags))) break;
        const char *error = dlerror();
        if (why.empty()) why = error ? error : "not found";
    }
    if (!handle) {
        failure = "cpu=unicorn cannot load libunicorn 2 (Debian's libunicorn2): " + why;
        return;
    }
    UnicornLibrary &l = library;
    loaded = find(handle, "uc_open", l.open) && find(handle, "uc_close", l.close) &&
             find(handle, "uc_strerror", l.strerror) && find(handle, "uc_ctl", l.ctl) &&
             find(handle, "uc_mem_map_ptr", l.mem_map_ptr) && find(handle, "uc_reg_read", l.reg_read) &&
             find(handle, "uc_reg_write", l.reg_write) && find(handle, "uc_reg_read_batch", l.reg_read_batch) &&
             find(handle, "uc_reg_write_batch", l.reg_write_batch) && find(handle, "uc_emu_start", l.emu_start) &&
             find(handle, "uc_emu_stop", l.emu_stop) && find(handle, "uc_hook_add", l.hook_add) &&
             find(handle, "uc_hook_del", l.hook_del);
    // The handle stays open: the engines and the signal handler use the library to the end.
}

} // namespace

const UnicornLibrary *loadUnicorn(std::string &error) {
    static std::once_flag once;
    std::call_once(once, open);
    if (!loaded) error = failure;
    return loaded ? &library : nullptr;
}

const UnicornLibrary &unicorn() { return library; }

} // namespace host::emul
