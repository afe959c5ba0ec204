#include "host/display/cia.h"

#include "host/exec/options.h"
#include "host/exec/trace.h"

#include <hardware/cia.h>

#include <atomic>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__x86_64__)
#include "host/display/x86_byte_load.h"
#elif defined(__aarch64__)
#include "host/display/arm64_byte_load.h"
#endif

namespace host::display::cia {
namespace {

constexpr uintptr_t kPage = CIAA_PRA_ADDRESS & ~uintptr_t(0xFFF);
constexpr size_t kPageSize = 0x1000;
constexpr size_t kPortOffset = CIAA_PRA_ADDRESS - kPage;

unsigned char *page() { return reinterpret_cast<unsigned char *>(kPage); }

// The installed port. The signal handlers reach it through `installedPort`, the one pointer of
// this file.
struct Port {
    Buttons buttons;
    unsigned char *alias = nullptr; // the page's memory, writable, for the display
    std::atomic<bool> counting{false};
    std::atomic<bool> mouseDown{false};
    std::atomic<unsigned long> readCount{0};
    std::atomic<unsigned long> steppedCount{0};
    // Between the fault and the trap of one access (x86-64's long way).
    volatile sig_atomic_t stepping = 0;
    volatile sig_atomic_t steppingRead = 0;
    unsigned char seen = 0;
    struct sigaction previousSegv {};
    struct sigaction previousTrap {};

    bool down() const { return mouseDown || buttons.down; }

    // The port as read number `number` (from 1) finds it.
    unsigned char valueOfRead(unsigned long number) const {
        bool after = buttons.after >= 0 && number > (unsigned long)buttons.after;
        return down() || after ? kButtonDown : kButtonUp;
    }

    // What the page holds between reads: the plain way's byte, or the counted way's next read.
    unsigned char current() const { return counting ? valueOfRead(readCount + 1) : down() ? kButtonDown : kButtonUp; }
    void refresh() { __atomic_store_n(alias + kPortOffset, current(), __ATOMIC_RELEASE); }
    int idleProtection() const { return counting ? PROT_NONE : PROT_READ; }
};

std::atomic<Port *> installedPort{nullptr};

// Hands the signal on to whoever handled it before us; for the default action, puts it back and
// returns, so the faulting instruction runs again and ends the process as it would have.
void chain(const struct sigaction *previous, int sig, siginfo_t *info, void *context) {
    if (previous && (previous->sa_flags & SA_SIGINFO)) {
        previous->sa_sigaction(sig, info, context);
    } else if (!previous || previous->sa_handler == SIG_DFL || previous->sa_handler == SIG_IGN) {
        signal(sig, SIG_DFL);
    } else {
        previous->sa_handler(sig);
    }
}

// The read is the program's own instruction, never inside the trace, so taking the trace's lock
// here cannot deadlock: at worst it waits for another thread's line.
void traceRead(unsigned char value) {
    if (trace::on()) trace::line("CIA-A 0x%lx -> 0x%x", CIAA_PRA_ADDRESS, unsigned(value));
}

// The CPU-specific steps of the handler: whether the access writes; and when the faulting
// instruction is a byte load of the port, answering it (value() into the register, past the
// instruction) and saying true.
#if defined(__x86_64__)
constexpr greg_t kTrapFlag = 0x100; // EFLAGS.TF
constexpr greg_t kWriteFault = 0x2; // page-fault error code: the access was a write

bool isWrite(const ucontext_t *uc) { return (uc->uc_mcontext.gregs[REG_ERR] & kWriteFault) != 0; }

template <typename Answer>
bool answerByteLoad(ucontext_t *uc, Answer value) {
    greg_t *gregs = uc->uc_mcontext.gregs;
    ByteLoad load;
    if (!decodeByteLoad(reinterpret_cast<const uint8_t *>(gregs[REG_RIP]), gregs, load) ||
        load.address != CIAA_PRA_ADDRESS)
        return false;
    completeByteLoad(load, value(), gregs);
    return true;
}
#elif defined(__aarch64__)
uint32_t faultingWord(const ucontext_t *uc) { return *reinterpret_cast<const uint32_t *>(uc->uc_mcontext.pc); }

bool isWrite(const ucontext_t *uc) { return arm64::isStore(faultingWord(uc)); }

template <typename Answer>
bool answerByteLoad(ucontext_t *uc, Answer value) {
    mcontext_t &m = uc->uc_mcontext;
    arm64::Registers regs;
    memcpy(regs.x, m.regs, sizeof regs.x);
    regs.sp = m.sp;
    regs.pc = m.pc;
    arm64::ByteLoad load;
    if (!arm64::decodeByteLoad(faultingWord(uc), regs, load) || load.address != CIAA_PRA_ADDRESS) return false;
    arm64::completeByteLoad(load, value(), regs);
    memcpy(m.regs, regs.x, sizeof regs.x);
    m.sp = regs.sp;
    m.pc = regs.pc;
    return true;
}
#else
bool isWrite(const ucontext_t *) { return false; }
template <typename Answer>
bool answerByteLoad(ucontext_t *, Answer) {
    return false;
}
#endif

#if !defined(__x86_64__)
// A fault the CPU's handler cannot answer nor step: the page is left readable and the reads
// from then on are plain. (A write is not possible to step here: it would land in the page.)
void stopCounting(Port &port) {
    static const char note[] = "display: CIA-A: a read of the port that is not a plain byte load; reads are no "
                               "longer counted\n";
    port.counting = false;
    port.refresh();
    mprotect(page(), kPageSize, PROT_READ);
    ssize_t ignored = write(STDERR_FILENO, note, sizeof note - 1);
    (void)ignored;
}
#endif

void onSegv(int sig, siginfo_t *info, void *context) {
    Port *port = installedPort.load();
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (!port || port->stepping || address < kPage || address >= kPage + kPageSize) {
        chain(port ? &port->previousSegv : nullptr, sig, info, context);
        return;
    }
    auto *uc = static_cast<ucontext_t *>(context);
    bool write = isWrite(uc);
    // The usual read: one byte load of the port, answered here without touching the page.
    if (!write && port->counting && address == CIAA_PRA_ADDRESS) {
        unsigned char value = 0;
        if (answerByteLoad(uc, [&] { return value = port->valueOfRead(port->readCount.fetch_add(1) + 1); })) {
            traceRead(value);
            return;
        }
    }
#if defined(__x86_64__)
    // The long way: the access runs once on the page opened for it, and the trap closes it.
    unsigned long number = write || !port->counting ? port->readCount.load() : port->readCount.fetch_add(1) + 1;
    unsigned char value = port->counting ? port->valueOfRead(number) : port->current();
    if (!write && port->counting) port->steppedCount.fetch_add(1);
    port->alias[kPortOffset] = value;
    mprotect(page(), kPageSize, write ? PROT_READ | PROT_WRITE : PROT_READ);
    port->seen = value;
    port->steppingRead = !write && port->counting;
    port->stepping = 1;
    uc->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
#elif defined(__aarch64__)
    if (write) {
        uc->uc_mcontext.pc += 4; // forgotten
        return;
    }
    stopCounting(*port);
#else
    if (!write) stopCounting(*port);
    else chain(&port->previousSegv, sig, info, context);
#endif
}

#if defined(__x86_64__)
void onTrap(int sig, siginfo_t *info, void *context) {
    Port *port = installedPort.load();
    if (!port || !port->stepping) {
        chain(port ? &port->previousTrap : nullptr, sig, info, context);
        return;
    }
    auto *uc = static_cast<ucontext_t *>(context);
    uc->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
    port->refresh(); // a write may have changed the byte
    mprotect(page(), kPageSize, port->idleProtection());
    port->stepping = 0;
    if (port->steppingRead) traceRead(port->seen);
}
#endif

// Maps the page at the port's address and a second, writable view of it for the display.
bool mapPage(Port &port, std::string &error) {
    int fd = memfd_create("cia-a", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kPageSize) != 0) {
        error = std::string("cannot make the CIA-A page: ") + strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    void *alias = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    errno = 0;
    void *mapped = alias == MAP_FAILED ? MAP_FAILED
                                       : mmap(page(), kPageSize, PROT_NONE, MAP_SHARED | MAP_FIXED_NOREPLACE, fd, 0);
    int mapError = errno;
    close(fd);
    if (mapped != page()) {
        if (mapped != MAP_FAILED) munmap(mapped, kPageSize);
        if (alias != MAP_FAILED) munmap(alias, kPageSize);
        error = std::string("cannot map the CIA-A page at 0xbfe000: ") + strerror(mapError == 0 ? EEXIST : mapError);
        return false;
    }
    port.alias = static_cast<unsigned char *>(alias);
    return true;
}

} // namespace

Buttons buttonsFor(const Options &options) {
    return Buttons{options.buttonDown, options.buttonAfter, options.buttonAfter >= 0 || !options.trace.empty()};
}

bool install(const Buttons &buttons, std::string &error) {
    uninstall();
    auto *port = new Port;
    if (!mapPage(*port, error)) {
        delete port;
        return false;
    }
    port->buttons = buttons;
    port->counting = buttons.counted;
    port->refresh();
    mprotect(page(), kPageSize, port->idleProtection());

    // On the thread's signal stack, as the crash report's handler that it chains to: a fault
    // with the stack pointer gone must still reach that report.
    struct sigaction action {};
    action.sa_sigaction = onSegv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &port->previousSegv);
#if defined(__x86_64__)
    action.sa_sigaction = onTrap;
    sigaction(SIGTRAP, &action, &port->previousTrap);
#endif
    installedPort = port;
    return true;
}

void uninstall() {
    Port *port = installedPort.exchange(nullptr);
    if (!port) return;
    sigaction(SIGSEGV, &port->previousSegv, nullptr);
#if defined(__x86_64__)
    sigaction(SIGTRAP, &port->previousTrap, nullptr);
#endif
    munmap(page(), kPageSize);
    munmap(port->alias, kPageSize);
    delete port;
}

void setMouseButton(bool down) {
    Port *port = installedPort.load();
    if (!port) return;
    port->mouseDown = down;
    if (!port->counting) port->refresh();
}

unsigned long reads() {
    Port *port = installedPort.load();
    return port ? port->readCount.load() : 0;
}

unsigned long steppedReads() {
    Port *port = installedPort.load();
    return port ? port->steppedCount.load() : 0;
}

bool counting() {
    Port *port = installedPort.load();
    return port && port->counting;
}

} // namespace host::display::cia
