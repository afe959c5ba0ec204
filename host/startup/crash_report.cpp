/*
 * Turns a fatal fault signal into two lines on standard error and an immediate exit. One
 * process-wide call creates a thread key and installs one handler for the listed signals. A thread
 * then maps its own signal stack and stores it under that key, whose destructor releases it at
 * thread end. The key must exist by then, so the process-wide call comes first.
 */
#include "host/startup/crash_report.h"

#include "host/exec/arena.h"

#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace host::startup {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kSignalStackSize = 64 << 10;

// The report is built with nothing but stores and write(): the handler may run on any state.
struct Line {
    char text[256];
    size_t length = 0;
    // Text beyond the 256 bytes is dropped; no terminator is stored, as write() goes by length.
    Line &operator<<(const char *s) {
        while (*s && length < sizeof text) text[length++] = *s++;
        return *this;
    }
    Line &hex(uintptr_t value) {
        char digits[2 + 2 * sizeof value + 1] = "0x";
        // With 64-bit values n starts at 16: 0x1234 stops at 8 and gives 0x00001234, while
        // 0x123456789a keeps its ten digits.
        int n = 2 * int(sizeof value);
        while (n > 8 && (value >> (4 * (n - 1))) == 0) --n; // at least 8 digits
        for (int i = 0; i < n; ++i) digits[2 + i] = "0123456789abcdef"[(value >> (4 * (n - 1 - i))) & 15];
        digits[2 + n] = 0;
        return *this << digits;
    }
    void write() const { (void)!::write(2, text, length); }
};

const char *signalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    default: return "a fault signal";
    }
}

uintptr_t nativePc(const void *context) {
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

void onCrash(int sig, siginfo_t *info, void *context) {
    Line first, second;
    first << "native crash: " << signalName(sig) << " at address ";
    first.hex(uintptr_t(info->si_addr)) << ", native PC ";
    first.hex(nativePc(context)) << "\n";
    second << "  the program's stack lies in the arena (";
    second.hex(arena::kProgramStack) << "-";
    second.hex(arena::kProgramStack + arena::kProgramStackSize) << "), where 68k code can write; the program ends\n";
    first.write();
    second.write();
    // Skips exit handlers and stream flushing, which could need locks or data the interrupted code
    // left half changed.
    _exit(kNativeCrashExitCode);
}

pthread_key_t signalStackKey;

void freeSignalStack(void *stack) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    // Runs on the ending thread, so this detaches its own signal stack before the memory goes
    // away.
    sigaltstack(&off, nullptr);
    munmap(stack, kSignalStackSize);
}

} // namespace

void reportNativeCrashes() {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        pthread_key_create(&signalStackKey, freeSignalStack);
        struct sigaction action {};
        action.sa_sigaction = onCrash;
        // SA_ONSTACK moves the handler to the thread's signal stack, if it has one; SA_SIGINFO
        // supplies the fault address and context.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int sig : kSignals) sigaction(sig, &action, nullptr);
    });
}

void giveThreadSignalStack() {
    void *stack = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return; // the report then needs the thread's own stack
    stack_t alt{};
    alt.ss_sp = stack;
    alt.ss_size = kSignalStackSize;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(stack, kSignalStackSize);
        return;
    }
    // Destructors run for non-null values only, so the early returns above leave nothing to free.
    pthread_setspecific(signalStackKey, stack);
}

} // namespace host::startup
