// CIA-A port A at 0xBFE001, as a program reads it: one plain byte read, bit 6 low while the left
// mouse button is down.
//
// The page at 0xBFE000 is mapped with no access, so every read faults and is seen, one at a
// time, and `button_after` counts exactly the reads the program made. A plain byte load of the
// port into a register (mov, movzx, movsx: what a compiler makes of the read) is answered by the
// SIGSEGV handler itself: it counts and traces the read, puts the value into the register and
// steps over the instruction. Any other access takes the long way: the handler makes the page
// readable holding the value for this read and sets the trap flag (x86-64 EFLAGS.TF), so the
// instruction runs once and SIGTRAP follows; that handler counts and traces the read and takes
// the access away again. Faults elsewhere go on to the handler that was in
// place before (AddressSanitizer's, under the sanitizer build). Writes to the page run the same
// way and are forgotten: the port's outputs drive nothing here.
//
// One thread reads the port at a time (the program's); the byte is made while it reads, so the
// hardware thread only sets the button state.
#ifndef HOST_DISPLAY_CIA_H
#define HOST_DISPLAY_CIA_H

#include <string>

namespace host::display::cia {

inline constexpr unsigned char kButtonUp = 0xFE;   // inputs idle high, overlay bit low
inline constexpr unsigned char kButtonDown = 0xBE; // bit 6 low

struct Buttons {
    bool down = false; // held from the start
    long after = -1;   // up for the first `after` reads, then down; -1: not used
};

// Maps the page and installs the handlers. False, with the reason, when the page is taken.
bool install(const Buttons &buttons, std::string &error);
void uninstall();

// The window's left mouse button (down on any of the window, `down` or `after` reads down).
void setMouseButton(bool down);

// Reads of the port so far; of them, those that took the long way (single-stepped).
unsigned long reads();
unsigned long steppedReads();

} // namespace host::display::cia

#endif
