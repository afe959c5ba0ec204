// AND OR EOR NOT, and EXG (which shares line C with AND).
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

// The unnamed Alu parameter has no effect on the work; it gives Not the template shape that
// aluHandler fills in.
template <Alu, Size S>
struct Not {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        modifyEa<S, K>(c, op->dst, [&](uint32_t value) {
            // The mask drops the ones that ~ sets above the operand: byte 0x0F gives 0xF0, not
            // 0xFFFFFFF0.
            const uint32_t result = ~value & kMask<S>;
            setLogic<S>(c, result);
            return result;
        });
        return chain(c, op + 1);
    }
};

// Swaps all 32 bits and leaves the flags alone.
Op *exchange(Cpu &c, Op *op) {
    const uint32_t value = c.r[op->rx];
    c.r[op->rx] = c.r[op->ry];
    c.r[op->ry] = value;
    return chain(c, op + 1);
}

} // namespace

Decoded decodeLogic(Decoder &d, uint16_t opcode, Op &op) {
    const unsigned line = opcode >> 12, reg = (opcode >> 9) & 7, other = opcode & 7;
    if (line == 4) { // NOT
        Size size;
        if (!sizeField((opcode >> 6) & 3, size) || !decodeEaField(d, opcode, kDataAlterable, size, op.dst))
            return Decoded::kIllegal;
        op.run = aluHandler<Not, Alu::kEor>(size, op.dst.kind);
        return Decoded::kNext;
    }
    const unsigned form = (opcode >> 3) & 0x3F;                          // bit 8 and the opmode
    // Tested before AND, whose register-to-memory form would reject these opcodes for their
    // register operand. For example 0xC188 has form 0x31, so rx is 0 (D0) and ry is 8 (A0).
    if (line == 0xC && (form == 0x28 || form == 0x29 || form == 0x31)) { // EXG Dx,Dy  Ax,Ay  Dx,Ay
        op.rx = uint8_t(form == 0x29 ? 8 + reg : reg);
        op.ry = uint8_t(form == 0x28 ? other : 8 + other);
        op.run = exchange;
        return Decoded::kNext;
    }
    const Alu o = line == 8 ? Alu::kOr : line == 0xC ? Alu::kAnd : Alu::kEor;
    const unsigned opmode = (opcode >> 6) & 7;
    Size size;
    // Opmodes 3 and 7 both have size bits 11 and are turned away here.
    if (!sizeField(opmode & 3, size)) return Decoded::kIllegal;
    op.rx = uint8_t(reg);
    if (opmode < 4) {
        // EOR has no form that writes its result to the register named in bits 11-9, so opmodes 0
        // to 2 are illegal for it.
        if (o == Alu::kEor || !decodeEaField(d, opcode, kData, size, op.src)) return Decoded::kIllegal;
        op.run = aluHandler<ToRegister>(o, size, op.src.kind);
        return Decoded::kNext;
    }
    // EOR to a data register has only this form. AND and OR reach one through the form above, so
    // here they accept memory alone.
    if (!decodeEaField(d, opcode, o == Alu::kEor ? kDataAlterable : kMemoryAlterable, size, op.dst))
        return Decoded::kIllegal;
    op.run = aluHandler<FromRegister>(o, size, op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
