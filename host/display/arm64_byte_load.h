// The 64-bit ARM instructions that load one byte from memory into a general register, decoded
// from the faulting instruction's word and carried out on a copy of the registers, so that a
// handler can answer a read itself and step over it. Plain data in and out: it builds and is
// tested on any CPU.
//
// Decoded (anything else is left alone), each with W or X destinations where the form has them:
//   LDRB, LDRSB    [Xn|SP, #imm12]            unsigned offset
//   LDURB, LDURSB  [Xn|SP, #imm9]             unscaled, signed offset
//   LDRB, LDRSB    [Xn|SP, #imm9]! / [Xn|SP], #imm9   pre- and post-index (the base is written back)
//   LDRB, LDRSB    [Xn|SP, Wm|Xm{, UXTW|SXTW|LSL|SXTX}]   register offset
//   LDARB, LDAPRB  [Xn|SP]                    acquire
// A W result clears the upper half of the X register, as the CPU does; register 31 as the
// destination is the zero register (the value goes nowhere), as a base it is SP.
#ifndef HOST_DISPLAY_ARM64_BYTE_LOAD_H
#define HOST_DISPLAY_ARM64_BYTE_LOAD_H

#include <stdint.h>

namespace host::display::arm64 {

struct Registers {
    uint64_t x[31] = {}; // X0 ... X30
    uint64_t sp = 0;
    uint64_t pc = 0;
};

struct ByteLoad {
    uint64_t address = 0; // where the instruction reads
    int rt = 0;           // destination (31: the zero register)
    bool wide = false;    // an X destination, else W
    bool signExtend = false;
    bool writeback = false; // pre- or post-index: the base becomes `newBase`
    int rn = 0;             // the base (31: SP)
    uint64_t newBase = 0;
};

// False when `word` is not one of the forms above.
bool decodeByteLoad(uint32_t word, const Registers &regs, ByteLoad &load);

// Puts `value` into the destination as the instruction would, writes the base back where the
// form does, and moves the PC past the instruction.
void completeByteLoad(const ByteLoad &load, uint8_t value, Registers &regs);

// True when `word` is one of the instructions that write memory (STR, STUR, STP, the exclusive
// and release stores, the atomic read-modify-writes).
bool isStore(uint32_t word);

} // namespace host::display::arm64

#endif
