// Loads an interface module the way the platform does: place the file, find the tag, start it.
#include "host/exec/loader.h"

#include <exec/resident.h>

#include <dlfcn.h>
#include <link.h>
#include <string.h>

namespace host {
namespace {

// Carries the wanted load address into the dl_iterate_phdr callback and the first tag found back
// out.
struct Search {
    uintptr_t loadAddress;
    const struct Resident *found = nullptr;
};

int searchSegments(struct dl_phdr_info *info, size_t, void *data) {
    auto *search = static_cast<Search *>(data);
    // Returning 0 moves the iteration on to the next loaded object, so a tag in some other module
    // is never picked up.
    if (info->dlpi_addr != search->loadAddress) return 0;
    for (int i = 0; i < info->dlpi_phnum && !search->found; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        // The scan reads the segment's memory directly, so one that is not mapped readable would
        // fault.
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_R)) continue;
        search->found = findResident(reinterpret_cast<const void *>(info->dlpi_addr + segment.p_vaddr),
                                     segment.p_memsz);
    }
    return search->found ? 1 : 0;
}

} // namespace

const struct Resident *findResident(const void *start, size_t length) {
    auto *bytes = static_cast<const UBYTE *>(start);
    // An odd start begins at offset 1, and steps of 2 then visit even addresses only.
    size_t first = reinterpret_cast<uintptr_t>(bytes) & 1;
    for (size_t at = first; at + sizeof(struct Resident) <= length; at += 2) {
        UWORD match;
        memcpy(&match, bytes + at, sizeof match);
        if (match != RTC_MATCHWORD) continue;
        const void *self;
        memcpy(&self, bytes + at + offsetof(struct Resident, rt_MatchTag), sizeof self);
        // The match word can turn up by chance in code or data; only a record that also holds its
        // own address counts.
        if (self == bytes + at) return reinterpret_cast<const struct Resident *>(bytes + at);
    }
    return nullptr;
}

bool loadInterfaceModule(const std::string &path, struct ExecBase *sysBase, LoadedModule &out, std::string &error) {
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = dlerror();
        return false;
    }
    struct link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        error = "cannot locate the loaded file";
        dlclose(handle);
        return false;
    }
    Search search{map->l_addr};
    dl_iterate_phdr(searchSegments, &search);
    const struct Resident *tag = search.found;
    if (!tag) {
        error = "no resident tag";
        dlclose(handle);
        return false;
    }
    // A tag is only known to lie at an even address, so its fields are copied out bytewise.
    UBYTE flags;
    APTR init;
    memcpy(&flags, &tag->rt_Flags, sizeof flags);
    memcpy(&init, &tag->rt_Init, sizeof init);
    if (!(flags & RTF_NATIVE) || !init) {
        error = "the resident tag has no native init routine";
        dlclose(handle);
        return false;
    }
    // Filled in only after every check has passed; a failed load leaves `out` alone.
    out.handle = handle;
    out.tag = tag;
    reinterpret_cast<ResidentInit>(init)(nullptr, nullptr, sysBase);
    return true;
}

// The tag points into the mapped file, so it is dropped together with the handle; a second unload
// then does nothing.
void unloadInterfaceModule(LoadedModule &module) {
    if (module.handle) dlclose(module.handle);
    module = LoadedModule{};
}

} // namespace host
