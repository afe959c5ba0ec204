// Loads an interface module the way the platform does: place the file, find the tag, start it.
#include "host/exec/loader.h"

#include "common/files.h"

#include <exec/resident.h>

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

struct Search {
    uintptr_t loadAddress;
    const struct Resident *found = nullptr;
};

int searchSegments(struct dl_phdr_info *info, size_t, void *data) {
    auto *search = static_cast<Search *>(data);
    if (info->dlpi_addr != search->loadAddress) return 0;
    for (int i = 0; i < info->dlpi_phnum && !search->found; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_R)) continue;
        search->found = findResident(reinterpret_cast<const void *>(info->dlpi_addr + segment.p_vaddr),
                                     segment.p_memsz);
    }
    return search->found ? 1 : 0;
}

// The file as dlopen would map it: an ELF file of this host whose program headers and loaded
// segments lie inside it. A file cut short would be mapped past its end, and the first touch
// of the missing part ends the process with SIGBUS, inside dlopen. Null when it is sound, else
// what is wrong.
const char *unmappable(const std::string &path) {
    const int fd = files::openForReading(path.c_str());
    if (fd < 0) return errno == EINVAL ? "not a file" : nullptr; // else dlopen says why
    // The header and the program headers, which a linker puts right after it, in one read.
    alignas(ElfW(Ehdr)) unsigned char start[4096];
    struct stat info;
    const ssize_t got = fstat(fd, &info) == 0 ? pread(fd, start, sizeof start, 0) : -1;
    const char *wrong = nullptr;
    ElfW(Ehdr) header{};
    if (got >= ssize_t(sizeof header)) memcpy(&header, start, sizeof header);
    const uint64_t tableEnd = uint64_t(header.e_phoff) + uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
    if (got < 0) wrong = "not a file";
    else if (size_t(got) < sizeof header || memcmp(start, ELFMAG, SELFMAG)) wrong = "not an ELF file";
    else if (header.e_phentsize != sizeof(ElfW(Phdr)) || tableEnd > uint64_t(info.st_size))
        wrong = "cut short: its program headers run past its end";
    for (unsigned i = 0; !wrong && i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        const uint64_t at = header.e_phoff + uint64_t(i) * sizeof segment;
        if (tableEnd <= uint64_t(got)) memcpy(&segment, start + at, sizeof segment);
        else if (pread(fd, &segment, sizeof segment, off_t(at)) != ssize_t(sizeof segment))
            wrong = "cut short: its program headers run past its end";
        if (!wrong && segment.p_type == PT_LOAD &&
            uint64_t(segment.p_offset) + segment.p_filesz > uint64_t(info.st_size))
            wrong = "cut short: a segment runs past its end";
    }
    close(fd);
    return wrong;
}

} // namespace

const struct Resident *findResident(const void *start, size_t length) {
    auto *bytes = static_cast<const UBYTE *>(start);
    size_t first = reinterpret_cast<uintptr_t>(bytes) & 1;
    for (size_t at = first; at + sizeof(struct Resident) <= length; at += 2) {
        UWORD match;
        memcpy(&match, bytes + at, sizeof match);
        if (match != RTC_MATCHWORD) continue;
        const void *self;
        memcpy(&self, bytes + at + offsetof(struct Resident, rt_MatchTag), sizeof self);
        if (self == bytes + at) return reinterpret_cast<const struct Resident *>(bytes + at);
    }
    return nullptr;
}

bool loadInterfaceModule(const std::string &path, struct ExecBase *sysBase, LoadedModule &out, std::string &error) {
    if (const char *wrong = unmappable(path)) {
        error = wrong;
        return false;
    }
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
    UBYTE flags;
    APTR init;
    memcpy(&flags, &tag->rt_Flags, sizeof flags);
    memcpy(&init, &tag->rt_Init, sizeof init);
    if (!(flags & RTF_NATIVE) || !init) {
        error = "the resident tag has no native init routine";
        dlclose(handle);
        return false;
    }
    out.handle = handle;
    out.tag = tag;
    reinterpret_cast<ResidentInit>(init)(nullptr, nullptr, sysBase);
    return true;
}

void unloadInterfaceModule(LoadedModule &module) {
    if (module.handle) dlclose(module.handle);
    module = LoadedModule{};
}

} // namespace host
