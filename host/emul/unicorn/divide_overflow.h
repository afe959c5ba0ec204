// Unicorn's m68k division helpers divide with the host's own division. On x86-64 that traps
// (SIGFPE) for the one quotient that does not fit, 0x80000000 (or 0x8000000000000000) by -1,
// which DIVS.W and DIVS.L reach. While a Unicorn run is watched, the SIGFPE handler answers
// that division with its wrapped quotient and a remainder of 0 and steps over it, as aarch64's
// division does by itself; the helper then goes on as it would on aarch64 (DIVS.W: V set,
// operands kept, as on the 68020; DIVS.L: the wrapped quotient, V clear, a departure). Only a
// division in Unicorn's own code is answered; any other SIGFPE goes on to the handler in place
// before.
#ifndef HOST_EMUL_UNICORN_DIVIDE_OVERFLOW_H
#define HOST_EMUL_UNICORN_DIVIDE_OVERFLOW_H

namespace host::emul {

// Installs the handler, once per process. `unicornCode`: any address in Unicorn's code.
void answerDivideOverflow(const void *unicornCode);

// Marks the calling thread as running Unicorn while it lives.
class DivideOverflowWatch {
  public:
    DivideOverflowWatch();
    ~DivideOverflowWatch();
    DivideOverflowWatch(const DivideOverflowWatch &) = delete;
    DivideOverflowWatch &operator=(const DivideOverflowWatch &) = delete;
};

} // namespace host::emul

#endif
