// Hosted exec: the known libraries, interfaces, signals and EmulateTags.
#include "host/exec/exec.h"

#include "host/exec/arena.h"
#include "host/exec/emulator.h"
#include "host/exec/fault_report.h"
#include "host/exec/interface_count.h"
#include "host/exec/loader.h"
#include "host/exec/options.h"
#include "host/exec/trace.h"

#include <dos/dos.h>

#include <atomic>
#include <limits.h>
#include <linux/futex.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace host {

// Serves the exec calls from host memory: a table of libraries, native or loaded from a 68k image,
// a word of signals, and one register set that the 68k backend runs with. Programs call through
// the function pointers the constructor puts into the ExecIFace, and an entry point that needs
// state gets to it from Self->Data.LibBase. OpenLibrary finds or loads an entry, GetInterface
// searches the interfaces attached to it, and EmulateTags runs 68k code. The signal state is
// atomic; the library table and the registers are used without a lock.
std::string hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

namespace {

// One known library. Entries stay in the table once added, whatever their open count, so a base
// handed out keeps its meaning.
struct LibraryEntry {
    std::string name;
    struct Library *base = nullptr; // a native record, or a 68k library's base address
    unsigned version = 0;           // the library's own version
    unsigned openCount = 0;
    bool native = false;
    // Borrowed pointers: those made by MakeInterfaceTags are owned by madeInterfaces, so the table
    // frees none of them.
    std::vector<struct Interface *> interfaces; // added with AddInterface, newest last
};

// 0 when `path` names a regular file, else why not: an errno value, or kNotAFile.
constexpr int kNotAFile = -1;
// stat follows symbolic links, so a link to a regular file counts as one. errno values are
// positive, so kNotAFile cannot be mistaken for one.
int fileState(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return errno;
    return S_ISREG(info.st_mode) ? 0 : kNotAFile;
}
const char *describeFileState(int state) { return state == kNotAFile ? "not a regular file" : strerror(state); }

const char *quoted(CONST_STRPTR text) { return text ? text : "(null)"; }

} // namespace

// The records exec hands out, and the way back from them: every entry point finds the exec it
// belongs to through the interface it is called on (Self->Data.LibBase is `base`).
struct ExecRecords {
    struct ExecBase base; // first, as a library base is
    Exec::State *state;
    Exec *exec;
    struct ExecIFace iface;
};
// stateOf and Exec::of cast a library base straight back to ExecRecords, which holds only while
// `base` sits at offset 0 of a standard-layout type.
static_assert(std::is_standard_layout_v<ExecRecords> && offsetof(ExecRecords, base) == 0);

// Everything one Exec owns. `base` and `iface` are references into `records`, and `records` points
// back here, so the object has to stay at one address; Exec keeps it behind a unique_ptr.
struct Exec::State {
    explicit State(const Options &given) : options(given), failures(given.fail) {}

    ExecRecords records{};
    struct ExecBase &base = records.base;
    struct ExecIFace &iface = records.iface;
    // Carried over from one EmulateTags to the next: a register that a request does not name
    // starts with what the last run left in it.
    struct EmulatorRegisters regs {};
    // May be null: 68k libraries then do not open, and an EmulateTags that gets as far as running
    // code aborts.
    std::unique_ptr<Emulator68k> emulator;
    std::function<void()> emulationReturned;
    const Options options;
    FailureInjection failures;
    // Searched in this order; the first folder holding a regular file of the name wins.
    std::vector<std::string> libsDirs = {"libs"};
    // Held by pointer so that an entry keeps its address when the vector grows: load68kLibrary
    // holds one while a module's init may open further libraries.
    std::vector<std::unique_ptr<LibraryEntry>> libraries;
    std::vector<struct Interface *> madeInterfaces; // freed with the Exec
    std::vector<LoadedModule> modules;

    // Signals are words changed atomically, Wait sleeping on `received` itself (a futex), so that
    // sending one is safe from a signal handler too.
    std::atomic<ULONG> received{0};
    // Only for awaitedSignals to report; the sleep itself never reads it.
    std::atomic<ULONG> awaited{0}; // the set a Wait blocks on; 0 while none does
    std::atomic<bool> breakSent{false};
    static_assert(sizeof(std::atomic<ULONG>) == 4 && std::atomic<ULONG>::is_always_lock_free, "a futex word");

    // An exact, case-sensitive match on a name that must not be null. The first entry added wins,
    // so a native library already added hides a 68k file of the same name.
    LibraryEntry *byName(CONST_STRPTR name) {
        for (auto &entry : libraries)
            if (entry->name == name) return entry.get();
        return nullptr;
    }
    // Compares addresses and never reads through `library`, so an unknown base just gives null.
    LibraryEntry *byBase(const struct Library *library) {
        for (auto &entry : libraries)
            if (entry->base == library) return entry.get();
        return nullptr;
    }
    LibraryEntry *load68kLibrary(CONST_STRPTR name);
};

// A 68k library from the libs folder; then its interface module, if there is one. The entry is
// known before the module's init runs, so the module's own OpenLibrary finds it.
LibraryEntry *Exec::State::load68kLibrary(CONST_STRPTR name) {
    // Names are single path components: "sub/foo.library" is refused without a message.
    if (!emulator || strchr(name, '/')) return nullptr;
    std::string path, lookedIn;
    for (const std::string &dir : libsDirs) {
        const int state = fileState(dir + "/" + name);
        if (state == 0) {
            path = dir + "/" + name;
            break;
        }
        // Builds the message as the search goes: with folders a and b, where b/name is a
        // directory, it reads "a, b (not a regular file)". A file that is simply missing adds no
        // reason.
        lookedIn += (lookedIn.empty() ? "" : ", ") + dir;
        if (state != ENOENT && state != ENOTDIR) lookedIn += std::string(" (") + describeFileState(state) + ")";
    }
    if (path.empty()) {
        fprintf(stderr, "exec: cannot find %s; looked in %s\n", name, lookedIn.c_str());
        return nullptr;
    }
    LoadedLibrary loaded;
    std::string error;
    if (!emulator->loadLibrary(path, loaded, error)) {
        // A faulted init routine is not an ordinary failed load, since nothing may run on after a
        // fault. Other failures are printed, and the library just does not open.
        if (const EmulatorFault *fault = emulator->lastFault()) endForFault(*fault);
        fprintf(stderr, "exec: cannot load %s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    auto entry = std::make_unique<LibraryEntry>();
    // The name asked for, not one read from the image, is what later opens are matched against.
    entry->name = name;
    entry->base = static_cast<struct Library *>(arena::pointer(loaded.base));
    entry->version = loaded.version;
    LibraryEntry *result = entry.get();
    libraries.push_back(std::move(entry));

    // Without its module a library opens, and has no interface: said here, as the program can
    // only say that it got none.
    const std::string modulePath = path + ".main";
    // The module is looked for only beside the image: libs/foo.library goes with
    // libs/foo.library.main, even if another libs folder has one.
    if (const int state = fileState(modulePath)) {
        fprintf(stderr, "exec: %s has no interface module: %s: %s\n", name, modulePath.c_str(),
                describeFileState(state));
    } else {
        LoadedModule module;
        // Recorded only on success, so the destructor unloads just the modules that loaded. The
        // library stays known either way.
        if (loadInterfaceModule(modulePath, &base, module, error)) modules.push_back(module);
        else fprintf(stderr, "exec: cannot load %s: %s\n", modulePath.c_str(), error.c_str());
    }
    return result;
}

namespace {

Exec::State &stateOf(struct ExecIFace *self) { return *reinterpret_cast<ExecRecords *>(self->Data.LibBase)->state; }

// Null for a null name, an injected failure, an absent library or too low a version. If 50 is
// asked of a 68k library reported as 47, it stays loaded but uncounted, and a later request for 47
// finds it by name without loading it again.
struct Library *OpenLibrary(struct ExecIFace *self, CONST_STRPTR name, ULONG version) {
    Exec::State &s = stateOf(self);
    struct Library *result = nullptr;
    if (name && !s.failures.failsNow("OpenLibrary") && !s.options.libraryAbsent(name)) {
        LibraryEntry *entry = s.byName(name);
        if (!entry) entry = s.load68kLibrary(name);
        if (entry && s.options.reportedVersion(entry->name, entry->version) >= version) {
            ++entry->openCount;
            // A 68k base points at a record laid out for the 68k, so only native records are
            // written. The record's count is cut to 16 bits; openCount is not.
            if (entry->native) entry->base->lib_OpenCnt = UWORD(entry->openCount);
            result = entry->base;
        }
    }
    if (trace::on()) trace::line("OpenLibrary \"%s\" %u -> %s", quoted(name), version, hex(IPTR(result)).c_str());
    return result;
}

// A null or unknown base and a surplus close are ignored, so the count cannot wrap below 0.
// Reaching 0 unloads nothing: the next open reuses the entry and its interfaces.
void CloseLibrary(struct ExecIFace *self, struct Library *library) {
    if (trace::on()) trace::line("CloseLibrary %s", hex(IPTR(library)).c_str());
    LibraryEntry *entry = library ? stateOf(self).byBase(library) : nullptr;
    if (!entry || entry->openCount == 0) return;
    --entry->openCount;
    if (entry->native) entry->base->lib_OpenCnt = UWORD(entry->openCount);
}

// In the entry foo.library, an interface named "foo.library.main" answers to its full name and to
// "main". Reading have[n] is in bounds: once the first n characters match, it is at worst the
// terminator.
bool namesMatch(const LibraryEntry &entry, CONST_STRPTR wanted, CONST_STRPTR have) {
    if (!have) return false;
    if (strcmp(wanted, have) == 0) return true;
    size_t n = entry.name.size();
    return strncmp(have, entry.name.c_str(), n) == 0 && have[n] == '.' && strcmp(have + n + 1, wanted) == 0;
}

struct Interface *GetInterface(struct ExecIFace *self, struct Library *library, CONST_STRPTR name, ULONG version,
                               const struct TagItem *tags) {
    Exec::State &s = stateOf(self);
    struct Interface *result = nullptr;
    LibraryEntry *entry = library ? s.byBase(library) : nullptr;
    if (entry && name && !s.failures.failsNow("GetInterface")) {
        // Newest first, so a later AddInterface overrides an earlier one of the same name; if its
        // version is too low, the older ones still get their turn.
        for (auto it = entry->interfaces.rbegin(); it != entry->interfaces.rend(); ++it) {
            if (namesMatch(*entry, name, (*it)->Data.Name) && (*it)->Data.Version >= version) {
                result = *it;
                break;
            }
        }
    }
    // Calls through the interface itself, so whatever was given to AddInterface needs a working
    // Obtain. DropInterface makes the matching Release call.
    if (result) result->Obtain(result);
    if (trace::on())
        trace::line("GetInterface %s \"%s\" %u %s -> %s", hex(IPTR(library)).c_str(), quoted(name), version,
                    hex(IPTR(tags)).c_str(), hex(IPTR(result)).c_str());
    return result;
}

// The interface stays attached to its library, so GetInterface can hand it out again.
void DropInterface(struct ExecIFace *, struct Interface *iface) {
    if (trace::on()) trace::line("DropInterface %s", hex(IPTR(iface)).c_str());
    if (iface) iface->Release(iface);
}

// Unknown tags are skipped, and of a repeated tag the last one counts. Without a vector table the
// answer is null. The result is not yet attached to `library`: GetInterface finds it only after
// AddInterface.
struct Interface *MakeInterfaceTags(struct ExecIFace *self, struct Library *library, const struct TagItem *tags) {
    Exec::State &s = stateOf(self);
    APTR const *vectors = nullptr;
    ULONG version = 0;
    CONST_STRPTR name = nullptr;
    std::string words;
    const bool tracing = trace::on();
    for (const struct TagItem *tag = tags; tag; ++tag) {
        if (tracing) words += hex(tag->ti_Tag);
        if (tag->ti_Tag == TAG_END) break;
        if (tracing) {
            words += ' ';
            words += hex(tag->ti_Data);
            words += ' ';
        }
        if (tag->ti_Tag == MIT_VectorTable) vectors = reinterpret_cast<APTR const *>(tag->ti_Data);
        else if (tag->ti_Tag == MIT_Version) version = ULONG(tag->ti_Data);
        else if (tag->ti_Tag == MIT_Name) name = reinterpret_cast<CONST_STRPTR>(tag->ti_Data);
    }
    struct Interface *result = nullptr;
    if (vectors && !s.failures.failsNow("MakeInterfaceTags")) {
        // The table must end with VECTOR_TABLE_END, which is neither counted nor copied: three
        // vectors and the marker give 3 slots.
        ULONG slots = 0;
        while (vectors[slots] != VECTOR_TABLE_END) ++slots;
        size_t size = sizeof(struct InterfaceData) + slots * sizeof(APTR);
        result = static_cast<struct Interface *>(calloc(1, size));
        // The vectors land directly behind InterfaceData, so their order in the table must be that
        // of the function pointers in the interface struct.
        memcpy(reinterpret_cast<char *>(result) + sizeof(struct InterfaceData), vectors, slots * sizeof(APTR));
        result->Data.LibBase = library;
        result->Data.Version = version;
        // The pointer is kept, not the text: the string has to live as long as GetInterface may
        // compare against it.
        result->Data.Name = name;
        result->Data.SlotCount = slots;
        result->Data.PositiveSize = ULONG(size);
        s.madeInterfaces.push_back(result);
    }
    if (tracing)
        trace::line("MakeInterfaceTags %s [%s] -> %s", hex(IPTR(library)).c_str(), words.c_str(),
                    hex(IPTR(result)).c_str());
    return result;
}

void AddInterface(struct ExecIFace *self, struct Library *library, struct Interface *iface) {
    if (trace::on()) trace::line("AddInterface %s %s", hex(IPTR(library)).c_str(), hex(IPTR(iface)).c_str());
    LibraryEntry *entry = library ? stateOf(self).byBase(library) : nullptr;
    if (entry && iface) entry->interfaces.push_back(iface);
}

// The request: (tag, value) pairs ended by a lone TAG_END. More pairs than registers means the
// request is not ended: that is a caller's fault, reported rather than read on.
constexpr unsigned kMaxPairs = 17;

void traceRequest(APTR start, const ULONG *request, ULONG result) {
    std::string words;
    // At most 17 pairs and the closing tag, 35 words. Only even positions are tested for TAG_END,
    // so a register value equal to it does not cut the list short.
    for (unsigned i = 0; i < 2 * kMaxPairs + 1; ++i) {
        if (i) words += ' ';
        words += hex(request[i]);
        if (i % 2 == 0 && request[i] == TAG_END) break;
    }
    trace::line("EmulateTags %s [%s] -> %s", hex(IPTR(start)).c_str(), words.c_str(), hex(result).c_str());
}

ULONG EmulateTags(struct ExecIFace *self, APTR start, const ULONG *request) {
    Exec::State &s = stateOf(self);
    RegisterLoad loads[kMaxPairs];
    EmulatorRequest parsed{arena::address(start), 0, loads, 0};
    unsigned pairs = 0;
    for (const ULONG *word = request; *word != TAG_END; word += 2) {
        ULONG tag = word[0];
        // Checked before anything is stored, so `loads` cannot overflow: 17 pairs are the 16
        // registers and one entry offset.
        if (++pairs > kMaxPairs || (tag != EMU_EntryOffset && (tag < EMU_D0 || tag > EMU_A0 + 7))) {
            fprintf(stderr, "EmulateTags: bad request word %s at %s\n", hex(tag).c_str(), hex(IPTR(word)).c_str());
            abort();
        }
        if (tag == EMU_EntryOffset) {
            // Offsets are signed: 0xFFFFFFE2 becomes -30, an entry below the library base, where
            // Amiga libraries keep their jump tables.
            parsed.offset = LONG(word[1]);
        } else {
            // Taken as the register number, 0-15, which needs the tags to run on from EMU_D0 to
            // EMU_A0 + 7 in the order of EmulatorRegister.
            uint8_t reg = uint8_t(tag - EMU_D0);
            // Written while parsing, so the registers change even when an injected failure then
            // keeps the code from running. For a register named twice the last value stands.
            s.regs.R[reg] = word[1];
            loads[parsed.loadCount++] = RegisterLoad{reg, word[1]};
        }
    }
    // An injected failure stands for a legacy routine that failed: it answers 0 and runs nothing.
    ULONG result = 0;
    if (!s.failures.failsNow("EmulateTags")) {
        if (!s.emulator) {
            fprintf(stderr, "EmulateTags: there is no 68k emulator\n");
            abort();
        }
        const EmulatorOutcome outcome = s.emulator->run(parsed, s.regs);
        if (!outcome.returned()) endForFault(*outcome.fault);
        result = outcome.d0;
        // Told only of runs that really returned, not of injected failures.
        if (s.emulationReturned) s.emulationReturned();
    }
    if (trace::on()) traceRequest(start, request, result);
    return result;
}

// Takes the signals of `set` that have come, if any.
ULONG takeSignals(std::atomic<ULONG> &received, ULONG set) {
    ULONG value = received.load();
    // A failed exchange reloads `value`, so a signal arriving in between is kept. With 0x5000
    // received and a set of 0x1000, the word becomes 0x4000 and the answer is 0x1000.
    while ((value & set) && !received.compare_exchange_weak(value, value & ~set)) {
    }
    return value & set;
}

// Returns the signals of the set that have come and clears just those; others stay pending. A set
// of 0 never returns.
ULONG Wait(struct ExecIFace *self, ULONG signalSet) {
    Exec::State &s = stateOf(self);
    // The exchange comes last, so a Wait without Ctrl-C in its set does not use up the one break
    // each Exec sends itself.
    if (s.options.breakOnWait && (signalSet & SIGBREAKF_CTRL_C) && !s.breakSent.exchange(true))
        s.received.fetch_or(SIGBREAKF_CTRL_C);
    ULONG result = takeSignals(s.received, signalSet);
    if (!result) {
        s.awaited = signalSet;
        // The futex call's result is not needed: woken, interrupted or turned away because the
        // word changed, the loop looks at the word again.
        for (;;) {
            const ULONG seen = s.received.load();
            if (seen & signalSet) {
                // Another Wait may have taken the signals since the load; an empty result goes
                // round again.
                if ((result = takeSignals(s.received, signalSet))) break;
                continue;
            }
            // Sleeps only while the word is still `seen`: a signal sent meanwhile changed it.
            syscall(SYS_futex, &s.received, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        }
        s.awaited = 0;
    }
    if (trace::on()) trace::line("Wait %s -> %s", hex(signalSet).c_str(), hex(result).c_str());
    return result;
}

} // namespace

Exec::Exec(std::unique_ptr<Emulator68k> emulator) : Exec(std::move(emulator), Options{}) {}

Exec::Exec(std::unique_ptr<Emulator68k> emulator, const Options &options) : state_(std::make_unique<State>(options)) {
    State &s = *state_;
    s.records.state = &s;
    s.records.exec = this;
    s.emulator = std::move(emulator);
    s.base.LibNode.lib_Node.ln_Name = "exec.library";
    s.base.LibNode.lib_Node.ln_Type = NT_LIBRARY;
    s.base.LibNode.lib_Version = 53;
    s.base.MainInterface = reinterpret_cast<struct Interface *>(&s.iface);
    // The very set EmulateTags runs with, so a change made through this pointer reaches the next
    // run.
    s.base.EmulatorRegs = &s.regs;
    if (s.emulator) s.emulator->initRegisters(s.regs);

    struct ExecIFace &i = s.iface;
    i.Data.Name = "exec.library.main";
    // Has to be the base inside `records`, as stateOf and Exec::of cast it back to find this
    // object.
    i.Data.LibBase = &s.base.LibNode;
    i.Data.Version = 1;
    i.Data.RefCount = 1;
    i.Obtain = obtainInterface<struct ExecIFace>;
    i.Release = releaseInterface<struct ExecIFace>;
    i.OpenLibrary = OpenLibrary;
    i.CloseLibrary = CloseLibrary;
    i.GetInterface = GetInterface;
    i.DropInterface = DropInterface;
    i.MakeInterfaceTags = MakeInterfaceTags;
    i.AddInterface = AddInterface;
    i.EmulateTags = EmulateTags;
    i.Wait = Wait;
}

Exec::~Exec() {
    // Pairs with the calloc in MakeInterfaceTags. Release is not called, so pointers a program
    // still holds end here.
    for (struct Interface *iface : state_->madeInterfaces) ::free(iface);
    for (LoadedModule &module : state_->modules) unloadInterfaceModule(module);
}

struct ExecBase *Exec::base() {
    return &state_->base;
}
struct ExecIFace *Exec::iface() {
    return &state_->iface;
}
Exec *Exec::of(struct ExecIFace *iface) { return reinterpret_cast<ExecRecords *>(iface->Data.LibBase)->exec; }
Emulator68k *Exec::emulator() { return state_->emulator.get(); }
// Replaces the whole list. Libraries already loaded are found by name and are not looked up again.
void Exec::setLibsDir(const std::string &dir) { state_->libsDirs = {dir}; }
void Exec::setLibsDirs(const std::vector<std::string> &dirs) { state_->libsDirs = dirs; }
const std::vector<std::string> &Exec::libsDirs() const { return state_->libsDirs; }

// Keeps the pointer, so the record must stay valid while this Exec is used, and its ln_Name must
// not be null. Name and version are read once, here. Without a main interface the library opens
// but GetInterface finds nothing until one is added.
void Exec::addNativeLibrary(struct Library *base, struct Interface *mainInterface) {
    auto entry = std::make_unique<LibraryEntry>();
    entry->name = base->lib_Node.ln_Name;
    entry->base = base;
    entry->version = base->lib_Version;
    entry->native = true;
    if (mainInterface) entry->interfaces.push_back(mainInterface);
    state_->libraries.push_back(std::move(entry));
}

ULONG Exec::signal(ULONG signals) {
    // The word changes before the wake: a Wait about to sleep on the old value is turned away by
    // the kernel, and one already asleep is woken. The answer is what was already pending: sending
    // 0x1000 twice with no Wait between gives 0, then 0x1000.
    const ULONG before = state_->received.fetch_or(signals);
    syscall(SYS_futex, &state_->received, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    return before & signals;
}

// A snapshot; it takes nothing, so a later Wait still gets these signals.
ULONG Exec::pendingSignals() { return state_->received.load(); }

// Stays 0 for a Wait that finds its signals at once, as only the blocking path sets it.
ULONG Exec::awaitedSignals() { return state_->awaited.load(); }

const Options &Exec::options() const { return state_->options; }

void Exec::setEmulationWatcher(std::function<void()> returned) { state_->emulationReturned = std::move(returned); }

// 0 stands both for a library with no opens left and for a base that is not known.
unsigned Exec::openCount(const struct Library *base) const {
    LibraryEntry *entry = state_->byBase(base);
    return entry ? entry->openCount : 0;
}

} // namespace host
