// The run-time forms of the addressing modes.
#include "host/emul/interpreter/m68k_ea.h"

namespace host::emul::m68k {

// Gives the address without changing the register, so (An)+ and -(An) still need stepAny after the
// access. Only kFull may read memory here.
uint32_t addressAny(Cpu &c, const Ea &e) {
    switch (e.kind) {
    case kInd: return address<kInd>(c, e);
    case kPostInc: return address<kPostInc>(c, e);
    case kPreDec: return address<kPreDec>(c, e);
    case kDisp: return address<kDisp>(c, e);
    case kIndex: return address<kIndex>(c, e);
    case kAbs: return address<kAbs>(c, e);
    case kFull: return address<kFull>(c, e);
    default: return 0;
    }
}

void stepAny(Cpu &c, const Ea &e) {
    if (e.kind == kPostInc) step<kPostInc>(c, e);
    else if (e.kind == kPreDec) step<kPreDec>(c, e);
}

// Takes the size at run time and passes it to the matching typed read, where byte, word and long
// accesses part.
uint32_t readSized(Cpu &c, uint32_t address, Size size) {
    return size == kByte ? read<kByte>(c, address) : size == kWord ? read<kWord>(c, address) : read<kLong>(c, address);
}

void writeSized(Cpu &c, uint32_t address, Size size, uint32_t value) {
    if (size == kByte) write<kByte>(c, address, value);
    else if (size == kWord) write<kWord>(c, address, value);
    else write<kLong>(c, address, value);
}

uint32_t readAny(Cpu &c, const Ea &e, Size size) {
    if (e.kind == kDn || e.kind == kAn) return c.r[e.reg] & maskOf(size);
    if (e.kind == kImm) return uint32_t(e.disp);
    const uint32_t value = readSized(c, addressAny(c, e), size);
    // The step comes after the access, so a fault in the read leaves the address register
    // unchanged.
    stepAny(c, e);
    return value;
}

// Takes a data register or a memory operand. A register keeps its bits above the size: writing
// byte 0x7F over 0x12345678 gives 0x1234567F.
void writeAny(Cpu &c, const Ea &e, Size size, uint32_t value) {
    if (e.kind == kDn) {
        const uint32_t mask = maskOf(size);
        c.r[e.reg] = (c.r[e.reg] & ~mask) | (value & mask);
        return;
    }
    writeSized(c, addressAny(c, e), size, value);
    stepAny(c, e);
}

} // namespace host::emul::m68k
