// CIA-A port A at 0xBFE001, as a program reads it: one plain byte read, bit 6 low while the left
// mouse button is down.
//
// Two ways, chosen at install:
// - Plain (the default): the page at 0xBFE000 is mapped readable, and the display keeps the byte
//   current through a second, writable mapping of the same memory (setMouseButton). A read is an
//   ordinary load on any CPU: no fault, nothing counted.
// - Counted (`button_after=`, and `trace=`, whose trace shows each read): the page is mapped with
//   no access, so every read faults and is seen, one at a time. A byte load of the port into a
//   register (x86-64: mov, movzx, movsx; 64-bit ARM: the LDRB and LDRSB forms, LDARB, LDAPRB:
//   what a compiler makes of the read) is answered by the SIGSEGV handler itself: it counts and
//   traces the read, puts the value into the register and steps over the instruction. Any other
//   read takes the long way: on x86-64 the handler makes the page readable holding the value for
//   this read and sets the trap flag (EFLAGS.TF), so the instruction runs once and SIGTRAP
//   follows, whose handler takes the access away again; elsewhere the page is left readable and
//   reads from then on are plain (one line on stderr says so).
// Writes to the page are forgotten on both ways: the port's outputs drive nothing here. Faults
// elsewhere go on to the handler that was in place before (AddressSanitizer's, under the
// sanitizer build).
//
// One thread reads the port at a time (the program's); in the counted way the byte is made while
// it reads, so the hardware thread only sets the button state.
#ifndef HOST_DISPLAY_CIA_H
#define HOST_DISPLAY_CIA_H

#include <string>

namespace host {
struct Options;
}

namespace host::display::cia {

inline constexpr unsigned char kButtonUp = 0xFE;   // inputs idle high, overlay bit low
inline constexpr unsigned char kButtonDown = 0xBE; // bit 6 low

struct Buttons {
    bool down = false;    // held from the start
    long after = -1;      // up for the first `after` reads, then down; -1: not used
    bool counted = false; // every read seen (the counted way); else plain loads
};

// What the options ask of the port: counted for `button_after=` and `trace=`.
Buttons buttonsFor(const Options &options);

// Maps the page and installs the handlers. False, with the reason, when the page is taken.
bool install(const Buttons &buttons, std::string &error);
void uninstall();

// The window's left mouse button (down on any of the window, `down` or `after` reads down).
void setMouseButton(bool down);

// Reads of the port seen so far (the counted way only); of them, those that took the long way.
unsigned long reads();
unsigned long steppedReads();

// True while reads are counted.
bool counting();

} // namespace host::display::cia

#endif
