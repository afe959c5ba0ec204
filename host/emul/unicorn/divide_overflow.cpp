#include "host/emul/unicorn/divide_overflow.h"

#include <link.h>
#include <mutex>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <ucontext.h>

namespace host::emul {
namespace {

thread_local bool runningUnicorn = false;

#if defined(__x86_64__)
struct sigaction previousFpe;

// The executable segment of the object that holds Unicorn's code.
struct CodeRange {
    uintptr_t inside = 0; // the address to look for
    uintptr_t begin = 0, end = 0;
} unicornCode;

int findSegment(dl_phdr_info *info, size_t, void *p) {
    CodeRange &range = *static_cast<CodeRange *>(p);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr, end = begin + segment.p_memsz;
        if (range.inside >= begin && range.inside < end) {
            range.begin = begin;
            range.end = end;
            return 1;
        }
    }
    return 0;
}

// The length of the `idiv r/m` at `code` (prefixes, F7 /7, ModRM, SIB, displacement), its
// operand size in bytes; 0 when the instruction is something else.
unsigned idivLength(const uint8_t *code, unsigned &operandBytes) {
    unsigned n = 0;
    operandBytes = 4;
    if (code[n] == 0x66) return 0; // a 16-bit division: the helpers make none
    if ((code[n] & 0xF0) == 0x40) {
        if (code[n] & 0x08) operandBytes = 8; // REX.W
        ++n;
    }
    if (code[n] != 0xF7) return 0;
    const uint8_t modrm = code[n + 1];
    if ((modrm >> 3 & 7) != 7) return 0; // not idiv
    n += 2;
    const unsigned mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3) return n;
    if (rm == 4) {
        const uint8_t sib = code[n++];
        if (mod == 0 && (sib & 7) == 5) n += 4;
    } else if (mod == 0 && rm == 5) {
        n += 4; // RIP-relative
    }
    if (mod == 1) n += 1;
    if (mod == 2) n += 4;
    return n;
}

void chain(int sig, siginfo_t *info, void *context) {
    if (previousFpe.sa_flags & SA_SIGINFO) {
        previousFpe.sa_sigaction(sig, info, context);
    } else if (previousFpe.sa_handler == SIG_DFL || previousFpe.sa_handler == SIG_IGN) {
        signal(sig, SIG_DFL); // the instruction runs again and ends the process the default way
    } else {
        previousFpe.sa_handler(sig);
    }
}

void onFpe(int sig, siginfo_t *info, void *context) {
    auto *uc = static_cast<ucontext_t *>(context);
    greg_t *r = uc->uc_mcontext.gregs;
    unsigned bytes = 0, length = 0;
    const uintptr_t at = uintptr_t(r[REG_RIP]);
    if (runningUnicorn && info->si_code == FPE_INTDIV && at >= unicornCode.begin && at < unicornCode.end)
        length = idivLength(reinterpret_cast<const uint8_t *>(at), bytes);
    // The dividend in RDX:RAX (EDX:EAX) is the most negative number, sign-extended: with the
    // helpers' check for a zero divisor before, only a divisor of -1 traps.
    const bool overflow = length &&
                          (bytes == 8 ? uint64_t(r[REG_RAX]) == 0x8000000000000000u && r[REG_RDX] == -1
                                      : uint32_t(r[REG_RAX]) == 0x80000000u && uint32_t(r[REG_RDX]) == 0xFFFFFFFFu);
    if (!overflow) {
        chain(sig, info, context);
        return;
    }
    r[REG_RAX] = bytes == 8 ? greg_t(0x8000000000000000u) : greg_t(0x80000000u); // the wrapped quotient
    r[REG_RDX] = 0;                                                              // the remainder
    r[REG_RIP] += length;
}
#endif

} // namespace

void answerDivideOverflow(const void *code) {
#if defined(__x86_64__)
    static std::once_flag once;
    std::call_once(once, [code] {
        unicornCode.inside = reinterpret_cast<uintptr_t>(code);
        dl_iterate_phdr(findSegment, &unicornCode);
        struct sigaction action {};
        action.sa_sigaction = onFpe;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGFPE, &action, &previousFpe);
    });
#else
    (void)code; // aarch64 divides without a trap
#endif
}

DivideOverflowWatch::DivideOverflowWatch() { runningUnicorn = true; }
DivideOverflowWatch::~DivideOverflowWatch() { runningUnicorn = false; }

} // namespace host::emul
