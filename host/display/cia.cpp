#include "host/display/cia.h"

#include "host/display/x86_byte_load.h"
#include "host/exec/trace.h"

#include <hardware/cia.h>

#include <atomic>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>

#if !defined(__x86_64__) || !defined(__linux__)
#error "the CIA-A page single-steps reads with the x86-64 trap flag on Linux"
#endif

namespace host::display::cia {
namespace {

constexpr uintptr_t kPage = CIAA_PRA_ADDRESS & ~uintptr_t(0xFFF);
constexpr size_t kPageSize = 0x1000;
constexpr greg_t kTrapFlag = 0x100; // EFLAGS.TF
constexpr greg_t kWriteFault = 0x2; // page-fault error code: the access was a write

std::atomic<bool> active{false};
std::atomic<bool> mouseDown{false};
Buttons configured;
std::atomic<unsigned long> readCount{0};
std::atomic<unsigned long> steppedCount{0};

// Between the fault and the trap of one access.
volatile sig_atomic_t stepping = 0;
volatile sig_atomic_t steppingRead = 0;
volatile unsigned char seen = 0;

struct sigaction previousSegv, previousTrap;

unsigned char *page() { return reinterpret_cast<unsigned char *>(kPage); }

// Hands the signal on to whoever handled it before us; for the default action, puts it back and
// returns, so the faulting instruction runs again and ends the process as it would have.
void chain(const struct sigaction &previous, int sig, siginfo_t *info, void *context) {
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        signal(sig, SIG_DFL);
    } else {
        previous.sa_handler(sig);
    }
}

// The port as read number `number` (from 1) finds it.
unsigned char valueOfRead(unsigned long number) {
    bool down = mouseDown || configured.down || (configured.after >= 0 && number > (unsigned long)configured.after);
    return down ? kButtonDown : kButtonUp;
}

// The read is the program's own instruction, never inside the trace, so taking the trace's lock
// here cannot deadlock: at worst it waits for another thread's line.
void traceRead(unsigned char value) {
    if (trace::on()) trace::line("CIA-A 0x%lx -> 0x%x", CIAA_PRA_ADDRESS, unsigned(value));
}

void onSegv(int sig, siginfo_t *info, void *context) {
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (!active || stepping || address < kPage || address >= kPage + kPageSize) {
        chain(previousSegv, sig, info, context);
        return;
    }
    auto *uc = static_cast<ucontext_t *>(context);
    greg_t *gregs = uc->uc_mcontext.gregs;
    bool write = (gregs[REG_ERR] & kWriteFault) != 0;
    // The usual read: one byte load of the port, answered here without touching the page.
    ByteLoad load;
    if (!write && address == CIAA_PRA_ADDRESS &&
        decodeByteLoad(reinterpret_cast<const uint8_t *>(gregs[REG_RIP]), gregs, load) &&
        load.address == CIAA_PRA_ADDRESS) {
        unsigned char value = valueOfRead(readCount.fetch_add(1) + 1);
        completeByteLoad(load, value, gregs);
        traceRead(value);
        return;
    }
    unsigned long number = write ? readCount.load() : readCount.fetch_add(1) + 1;
    unsigned char value = valueOfRead(number);
    if (!write) steppedCount.fetch_add(1);
    mprotect(page(), kPageSize, PROT_READ | PROT_WRITE);
    page()[CIAA_PRA_ADDRESS - kPage] = value;
    if (!write) mprotect(page(), kPageSize, PROT_READ);
    seen = value;
    steppingRead = !write;
    stepping = 1;
    uc->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

void onTrap(int sig, siginfo_t *info, void *context) {
    if (!stepping) {
        chain(previousTrap, sig, info, context);
        return;
    }
    auto *uc = static_cast<ucontext_t *>(context);
    uc->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
    mprotect(page(), kPageSize, PROT_NONE);
    stepping = 0;
    if (steppingRead) traceRead(seen);
}

} // namespace

bool install(const Buttons &buttons, std::string &error) {
    if (active) uninstall();
    void *mapped = mmap(page(), kPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped != page()) {
        if (mapped != MAP_FAILED) munmap(mapped, kPageSize);
        error = std::string("cannot map the CIA-A page at 0xbfe000: ") + strerror(errno == 0 ? EEXIST : errno);
        return false;
    }
    configured = buttons;
    readCount = 0;
    steppedCount = 0;
    mouseDown = false;
    stepping = 0;

    struct sigaction action {};
    action.sa_sigaction = onSegv;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    action.sa_sigaction = onTrap;
    sigaction(SIGTRAP, &action, &previousTrap);
    active = true;
    return true;
}

void uninstall() {
    if (!active) return;
    active = false;
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGTRAP, &previousTrap, nullptr);
    munmap(page(), kPageSize);
}

void setMouseButton(bool down) { mouseDown = down; }

unsigned long reads() { return readCount; }

unsigned long steppedReads() { return steppedCount; }

} // namespace host::display::cia
