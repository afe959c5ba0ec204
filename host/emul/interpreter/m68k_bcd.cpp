// Decimal arithmetic: ABCD SBCD NBCD (with X; Z is cleared by a result other than 0 and otherwise
// left as it was; N and V are undefined: here N is the result's top bit and V is cleared), and
// the 68020's PACK and UNPK, which change no flags. Results are defined for decimal digits only.
// Register fields: bits 11-9 name the destination, bits 2-0 the source.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

void setDecimalFlags(Cpu &c, uint32_t result, uint32_t carry) {
    setNzvc(c, (result >> 7) & 1, flagZ(c) && result == 0, 0, carry);
    c.x = carry;
}

uint32_t addDecimal(Cpu &c, uint32_t src, uint32_t dst) {
    int lo = int(src & 15) + int(dst & 15) + int(c.x), hi = int(src >> 4) + int(dst >> 4);
    if (lo > 9) lo -= 10, ++hi;
    const uint32_t carry = hi > 9;
    if (carry) hi -= 10;
    const uint32_t result = uint32_t(hi << 4 | lo) & 0xFF;
    setDecimalFlags(c, result, carry);
    return result;
}

uint32_t subtractDecimal(Cpu &c, uint32_t src, uint32_t dst) {
    int lo = int(dst & 15) - int(src & 15) - int(c.x), hi = int(dst >> 4) - int(src >> 4);
    if (lo < 0) lo += 10, --hi;
    const uint32_t borrow = hi < 0;
    if (borrow) hi += 10;
    const uint32_t result = uint32_t(hi << 4 | (lo & 15)) & 0xFF;
    setDecimalFlags(c, result, borrow);
    return result;
}

template <bool Add>
Op *decimalRegisters(Cpu &c, Op *op) {
    const uint32_t src = c.r[op->ry] & 0xFF, dst = c.r[op->rx] & 0xFF;
    setLow<kByte>(c.r[op->rx], Add ? addDecimal(c, src, dst) : subtractDecimal(c, src, dst));
    return chain(c, op + 1);
}

// -(Ay),-(Ax); the steps are in src.disp and dst.disp (2 for A7, which stays even).
template <bool Add>
Op *decimalMemory(Cpu &c, Op *op) {
    const uint32_t from = c.r[op->ry] - uint32_t(op->src.disp);
    const uint32_t src = read<kByte>(c, from);
    c.r[op->ry] = from;
    const uint32_t to = c.r[op->rx] - uint32_t(op->dst.disp);
    const uint32_t dst = read<kByte>(c, to);
    write<kByte>(c, to, Add ? addDecimal(c, src, dst) : subtractDecimal(c, src, dst));
    c.r[op->rx] = to;
    return chain(c, op + 1);
}

struct NegateDecimal {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        modifyEa<kByte, K>(c, op->dst, [&](uint32_t value) { return subtractDecimal(c, value, 0); });
        return chain(c, op + 1);
    }
};

uint32_t packed(uint32_t word) { return ((word >> 4) & 0xF0) | (word & 0x0F); }
uint32_t unpacked(uint32_t byte) { return ((byte & 0xF0) << 4) | (byte & 0x0F); }

Op *packRegisters(Cpu &c, Op *op) {
    setLow<kByte>(c.r[op->rx], packed((c.r[op->ry] + op->imm) & 0xFFFF));
    return chain(c, op + 1);
}
Op *packMemory(Cpu &c, Op *op) {
    const uint32_t from = c.r[op->ry] - 2;
    const uint32_t word = read<kByte>(c, from) << 8 | read<kByte>(c, from + 1);
    c.r[op->ry] = from;
    const uint32_t to = c.r[op->rx] - uint32_t(op->dst.disp);
    write<kByte>(c, to, packed((word + op->imm) & 0xFFFF));
    c.r[op->rx] = to;
    return chain(c, op + 1);
}
Op *unpackRegisters(Cpu &c, Op *op) {
    setLow<kWord>(c.r[op->rx], unpacked(c.r[op->ry] & 0xFF) + op->imm);
    return chain(c, op + 1);
}
Op *unpackMemory(Cpu &c, Op *op) {
    const uint32_t from = c.r[op->ry] - uint32_t(op->src.disp);
    const uint32_t byte = read<kByte>(c, from);
    c.r[op->ry] = from;
    const uint32_t to = c.r[op->rx] - 2, word = (unpacked(byte) + op->imm) & 0xFFFF;
    write<kByte>(c, to, word >> 8);
    write<kByte>(c, to + 1, word);
    c.r[op->rx] = to;
    return chain(c, op + 1);
}

} // namespace

Decoded decodeBcd(Decoder &d, uint16_t opcode, Op &op) {
    if ((opcode & 0xFFC0) == 0x4800) { // NBCD
        if (!decodeEaField(d, opcode, kDataAlterable, kByte, op.dst)) return Decoded::kIllegal;
        op.run = KindTable<NegateDecimal>::of(op.dst.kind);
        return Decoded::kNext;
    }
    const bool memory = opcode & 8;
    const unsigned dst = (opcode >> 9) & 7, src = opcode & 7;
    op.rx = uint8_t(memory ? 8 + dst : dst);
    op.ry = uint8_t(memory ? 8 + src : src);
    op.src.disp = addressStep(kByte, op.ry); // used by the memory forms only
    op.dst.disp = addressStep(kByte, op.rx);
    switch (opcode & 0xF1F0) {
    case 0xC100: op.run = memory ? decimalMemory<true> : decimalRegisters<true>; return Decoded::kNext;
    case 0x8100: op.run = memory ? decimalMemory<false> : decimalRegisters<false>; return Decoded::kNext;
    case 0x8140: op.imm = d.word(), op.run = memory ? packMemory : packRegisters; return Decoded::kNext;
    default: op.imm = d.word(), op.run = memory ? unpackMemory : unpackRegisters; return Decoded::kNext;
    }
}

} // namespace host::emul::m68k
