// Hosted exec: libraries, interfaces, signals and the gate to the 68k emulator.
//
// Its records have the platform's shape (ExecBase, the exec interface); the bookkeeping behind
// them is ordinary C++. Each entry point finds its Exec through the interface it is called on, so
// several can live in one process (tests); a program's start-up makes one.
#ifndef HOST_EXEC_EXEC_H
#define HOST_EXEC_EXEC_H

#include <exec/execbase.h>
#include <interfaces/exec.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

class Emulator68k;
struct Options;

class Exec {
  public:
    // `emulator` runs 68k libraries; without one, only native libraries can be opened. Of the
    // options, exec heeds fail, nolib, libversion and break; it keeps its own copy.
    explicit Exec(std::unique_ptr<Emulator68k> emulator = nullptr);
    Exec(std::unique_ptr<Emulator68k> emulator, const Options &options);
    ~Exec();
    Exec(const Exec &) = delete;
    Exec &operator=(const Exec &) = delete;

    // The Exec whose interface this is.
    static Exec *of(struct ExecIFace *iface);

    struct ExecBase *base();
    struct ExecIFace *iface();
    Emulator68k *emulator();
    const Options &options() const;

    // Makes a native library known: its base record (ln_Name and lib_Version filled in) and its
    // "main" interface, whose Data.Name is "<library>.main" and whose slots 0 and 1 are set.
    void addNativeLibrary(struct Library *base, struct Interface *mainInterface);

    // Where 68k libraries and their interface modules ("<name>.main") are looked for: the first
    // folder that holds the library. A library in none of them is named on stderr with the
    // folders looked in.
    void setLibsDir(const std::string &dir);
    void setLibsDirs(const std::vector<std::string> &dirs);
    const std::vector<std::string> &libsDirs() const;

    // Sends signals to the program's task (any thread, or a signal handler: it only changes a
    // word and wakes its sleepers). Wait returns once one it waits for came. Returns those of
    // them that were already waiting to be taken.
    ULONG signal(ULONG signals);
    // The signals sent and not yet taken by a Wait (a signal handler may ask too).
    ULONG pendingSignals();
    // The set a Wait is blocked on now; 0 while the program does not wait.
    ULONG awaitedSignals();

    // Called on the program's thread after each 68k routine returns: the display learns that
    // planes may have been written. Empty: nothing is called.
    void setEmulationWatcher(std::function<void()> returned);

    // Open count of a library base (tests).
    unsigned openCount(const struct Library *base) const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Formats an address or word for the trace and error messages: "0x1f".
std::string hex(uint64_t value);

} // namespace host

#endif
