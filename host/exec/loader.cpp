// Loads an interface module the way the platform does: place the file, find the tag, start it.
#include "host/exec/loader.h"

#include "common/files.h"

#include <exec/resident.h>

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (info->dlpi_addr != search->loadAddress) return 0;
    for (int i = 0; i < info->dlpi_phnum && !search->found; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_R)) continue;
        search->found = findResident(reinterpret_cast<const void *>(info->dlpi_addr + segment.p_vaddr),
                                     segment.p_memsz);
    }
    return search->found ? 1 : 0;
}

// This host's ELF machine, class and byte order, which a module built for it has; the hosts
// the platform is built for (elsewhere dlopen alone tells).
#if defined(__x86_64__) && defined(__LP64__)
constexpr unsigned kOwnMachine = EM_X86_64;
#elif defined(__aarch64__) && defined(__LP64__)
constexpr unsigned kOwnMachine = EM_AARCH64;
#else
constexpr unsigned kOwnMachine = EM_NONE;
#endif
constexpr unsigned char kOwnClass = sizeof(ElfW(Ehdr)) == sizeof(Elf64_Ehdr) ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kOwnData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// The machines a module file found here is likely to have been built for.
constexpr struct {
    uint16_t machine;
    const char *name;
} kMachineNames[] = {{EM_X86_64, "x86-64"}, {EM_AARCH64, "AArch64"}, {EM_PPC, "PowerPC"}, {EM_PPC64, "PowerPC"},
                     {EM_68K, "68k"},       {EM_386, "x86"},         {EM_ARM, "ARM"}};

const char *machineName(unsigned machine) {
    for (const auto &known : kMachineNames)
        if (known.machine == machine) return known.name;
    return nullptr;
}

// Empty when the ELF file that begins with `start` (of at least kMachineEnd bytes) is of this
// host's machine, class and byte order, else which it is. Told before dlopen, whose words for
// another machine's file are "cannot open shared object file".
constexpr size_t kMachineEnd = offsetof(Elf32_Ehdr, e_machine) + 2; // the same place in both classes
static_assert(offsetof(Elf32_Ehdr, e_machine) == offsetof(Elf64_Ehdr, e_machine));

std::string foreignMachine(const unsigned char *start) {
    const unsigned char elfClass = start[EI_CLASS], data = start[EI_DATA];
    uint16_t machine;
    memcpy(&machine, start + offsetof(Elf32_Ehdr, e_machine), sizeof machine);
    if (data != kOwnData) machine = __builtin_bswap16(machine);
    if (kOwnMachine == EM_NONE || (elfClass == kOwnClass && data == kOwnData && machine == kOwnMachine)) return {};
    const char *name = machineName(machine);
    std::string bits = elfClass == ELFCLASS32 ? "32-bit " : elfClass == ELFCLASS64 ? "64-bit " : "";
    if (machine == kOwnMachine && data != kOwnData) bits += data == ELFDATA2MSB ? "big-endian " : "little-endian ";
    const std::string theirs = name ? "built for " + bits + name : "an ELF file of machine " + std::to_string(machine);
    return theirs + ", not for this machine (" + machineName(kOwnMachine) + ")";
}

// The file as dlopen would map it: an ELF file of this host whose program headers and loaded
// segments lie inside it. A file cut short would be mapped past its end, and the first touch
// of the missing part ends the process with SIGBUS, inside dlopen. Empty when it is sound,
// else what is wrong.
std::string unmappable(const std::string &path) {
    const int fd = files::openForReading(path.c_str());
    if (fd < 0) return errno == EINVAL ? "not a file" : ""; // else dlopen says why
    // The header and the program headers, which a linker puts right after it, in one read.
    alignas(ElfW(Ehdr)) unsigned char start[4096];
    struct stat info;
    const ssize_t got = fstat(fd, &info) == 0 ? pread(fd, start, sizeof start, 0) : -1;
    std::string wrong;
    ElfW(Ehdr) header{};
    if (got >= ssize_t(sizeof header)) memcpy(&header, start, sizeof header);
    const uint64_t tableEnd = uint64_t(header.e_phoff) + uint64_t(header.e_phnum) * sizeof(ElfW(Phdr));
    if (got < 0) wrong = "not a file";
    else if (size_t(got) < SELFMAG || memcmp(start, ELFMAG, SELFMAG)) wrong = "not an ELF file";
    else if (size_t(got) < kMachineEnd) wrong = "cut short: its header runs past its end";
    else if (wrong = foreignMachine(start); !wrong.empty()) {
    } else if (size_t(got) < sizeof header) wrong = "cut short: its header runs past its end";
    else if (header.e_phentsize != sizeof(ElfW(Phdr)) || tableEnd > uint64_t(info.st_size))
        wrong = "cut short: its program headers run past its end";
    for (unsigned i = 0; wrong.empty() && i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        const uint64_t at = header.e_phoff + uint64_t(i) * sizeof segment;
        if (tableEnd <= uint64_t(got)) memcpy(&segment, start + at, sizeof segment);
        else if (pread(fd, &segment, sizeof segment, off_t(at)) != ssize_t(sizeof segment))
            wrong = "cut short: its program headers run past its end";
        if (wrong.empty() && segment.p_type == PT_LOAD &&
            uint64_t(segment.p_offset) + segment.p_filesz > uint64_t(info.st_size))
            wrong = "cut short: a segment runs past its end";
    }
    close(fd);
    return wrong;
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
    if (std::string wrong = unmappable(path); !wrong.empty()) {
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

// The tag points into the mapped file, so it is dropped together with the handle; a second unload
// then does nothing.
void unloadInterfaceModule(LoadedModule &module) {
    if (module.handle) dlclose(module.handle);
    module = LoadedModule{};
}

} // namespace host
