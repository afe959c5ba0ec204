// BTST BCHG BCLR BSET: a bit of a data register (modulo 32) or of a byte in memory (modulo 8),
// numbered by an immediate or by a data register. Only Z changes: it is set when the bit was 0.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

enum BitOp : unsigned { kTest, kChange, kClear, kSet };

inline void setZeroOnly(Cpu &c, uint32_t zero) { setNzvc(c, flagN(c), zero, flagV(c), flagC(c)); }

inline uint32_t applyBit(BitOp o, uint32_t value, uint32_t mask) {
    return o == kChange ? value ^ mask : o == kClear ? value & ~mask : value | mask;
}

template <BitOp O, bool Dynamic>
struct Bit {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const uint32_t number = Dynamic ? c.r[op->ry] : op->imm;
        if constexpr (K == kDn) {
            const uint32_t mask = 1u << (number & 31);
            uint32_t &reg = c.r[op->dst.reg];
            setZeroOnly(c, (reg & mask) == 0);
            if constexpr (O != kTest) reg = applyBit(O, reg, mask);
        } else if constexpr (O == kTest) {
            setZeroOnly(c, (readEa<kByte, K>(c, op->dst) & (1u << (number & 7))) == 0);
        } else {
            modifyEa<kByte, K>(c, op->dst, [&](uint32_t value) {
                const uint32_t mask = 1u << (number & 7);
                setZeroOnly(c, (value & mask) == 0);
                return applyBit(O, value, mask);
            });
        }
        return chain(c, op + 1);
    }
};

template <bool Dynamic>
Handler bitHandler(BitOp o, EaKind kind) {
    switch (o) {
    case kTest: return KindTable<Bit<kTest, Dynamic>>::of(kind);
    case kChange: return KindTable<Bit<kChange, Dynamic>>::of(kind);
    case kClear: return KindTable<Bit<kClear, Dynamic>>::of(kind);
    default: return KindTable<Bit<kSet, Dynamic>>::of(kind);
    }
}

} // namespace

Decoded decodeBit(Decoder &d, uint16_t opcode, Op &op) {
    const BitOp o = BitOp((opcode >> 6) & 3);
    const bool dynamic = opcode & 0x100;
    if (!dynamic) { // the number word's upper byte must be 0
        op.imm = d.word();
        if (op.imm & 0xFF00) return Decoded::kIllegal;
    }
    op.ry = uint8_t((opcode >> 9) & 7);
    // BTST reads any data operand (an immediate only with the number in a register).
    const uint16_t allowed = o != kTest ? kDataAlterable : dynamic ? kData : kData & ~kModeImm;
    const unsigned mode = (opcode >> 3) & 7;
    if (!decodeEaField(d, opcode, allowed, mode == 0 ? kLong : kByte, op.dst)) return Decoded::kIllegal;
    op.run = dynamic ? bitHandler<true>(o, op.dst.kind) : bitHandler<false>(o, op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
