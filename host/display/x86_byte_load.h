// The x86-64 instructions that load one byte from memory into a general register, decoded from
// the bytes at a faulting instruction and carried out on the signal's saved registers, so that a
// handler can answer a read itself and step over it.
//
// Decoded (anything else is left alone):
//   [66] [REX] 8A /r       mov r8, m8      (AH, CH, DH, BH without REX; SPL..DIL, R8B.. with it)
//   [66] [REX] 0F B6 /r    movzx r16/32/64, m8
//   [66] [REX] 0F BE /r    movsx r16/32/64, m8
// with every memory form of ModRM and SIB: base, base + index * scale, index * scale alone,
// 8- and 32-bit displacements, an absolute 32-bit address and RIP-relative. A 32-bit result
// clears the upper half of the register, a 16-bit or 8-bit one keeps the rest, as the CPU does.
#ifndef HOST_DISPLAY_X86_BYTE_LOAD_H
#define HOST_DISPLAY_X86_BYTE_LOAD_H

#include <stdint.h>
#include <ucontext.h>

namespace host::display {

struct ByteLoad {
    uint64_t address = 0;  // where the instruction reads
    unsigned length = 0;   // its bytes, to step over it
    int reg = 0;           // destination, in the encoding's numbering (0 RAX ... 15 R15)
    unsigned size = 1;     // destination bytes: 1, 2, 4 or 8
    bool highByte = false; // AH, CH, DH or BH
    bool signExtend = false;
};

// False when the bytes at `code` are not one of the forms above. `gregs` are the registers the
// instruction runs with (for its address).
bool decodeByteLoad(const uint8_t *code, const greg_t *gregs, ByteLoad &load);

// Puts `value` into the destination as the instruction would and moves RIP past it.
void completeByteLoad(const ByteLoad &load, uint8_t value, greg_t *gregs);

} // namespace host::display

#endif
