// MOVEM (registers to and from memory; words are sign-extended into whole registers) and MOVEP
// (a register to or from every other byte).
//
// The base register in the list: -(An) stores its value less the size of one transfer (as the
// 68020 does; the 68000 stores it unchanged); (An)+ ends with An past the last transfer, whatever
// was loaded into it.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

template <Size S>
struct RegistersToMemory {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const uint32_t mask = op->imm;
        if constexpr (K == kPreDec) { // the mask is reversed: bit 0 is A7, bit 15 is D0
            const unsigned base = op->dst.reg;
            const uint32_t initial = c.r[base];
            uint32_t at = initial;
            for (int i = 15; i >= 0; --i) {
                if (!(mask & (1u << (15 - i)))) continue;
                at -= S;
                write<S>(c, at, unsigned(i) == base ? initial - S : c.r[i]);
            }
            c.r[base] = at;
        } else if constexpr (kInMemory<K> && K != kPostInc) {
            uint32_t at = address<K>(c, op->dst);
            for (unsigned i = 0; i < 16; ++i)
                if (mask & (1u << i)) {
                    write<S>(c, at, c.r[i]);
                    at += S;
                }
        }
        return chain(c, op + 1);
    }
};

template <Size S>
struct MemoryToRegisters {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        if constexpr (kInMemory<K> && K != kPreDec) {
            const uint32_t mask = op->imm;
            uint32_t at = address<K>(c, op->src);
            for (unsigned i = 0; i < 16; ++i)
                if (mask & (1u << i)) {
                    c.r[i] = uint32_t(signExtend<S>(read<S>(c, at)));
                    at += S;
                }
            if constexpr (K == kPostInc) c.r[op->src.reg] = at;
        }
        return chain(c, op + 1);
    }
};

// MOVEP: bytes at (d16,Ay), +2, +4, +6, the most significant first.
template <Size S, bool ToMemory>
Op *peripheral(Cpu &c, Op *op) {
    const uint32_t at = c.r[op->ry] + op->imm;
    uint32_t &reg = c.r[op->rx];
    if constexpr (ToMemory) {
        for (unsigned i = 0; i < S; ++i) write<kByte>(c, at + 2 * i, reg >> (8 * (S - 1 - i)));
    } else {
        uint32_t value = 0;
        for (unsigned i = 0; i < S; ++i) value = value << 8 | read<kByte>(c, at + 2 * i);
        setLow<S>(reg, value);
    }
    return chain(c, op + 1);
}

} // namespace

Decoded decodeMovem(Decoder &d, uint16_t opcode, Op &op) {
    if ((opcode & 0xF000) == 0) { // MOVEP
        op.rx = uint8_t((opcode >> 9) & 7);
        op.ry = uint8_t(8 + (opcode & 7));
        op.imm = uint32_t(int32_t(int16_t(d.word())));
        static constexpr Handler kForms[4] = {peripheral<kWord, false>, peripheral<kLong, false>,
                                              peripheral<kWord, true>, peripheral<kLong, true>};
        op.run = kForms[(opcode >> 6) & 3];
        return Decoded::kNext;
    }
    const bool toRegisters = opcode & 0x400;
    const Size size = opcode & 0x40 ? kLong : kWord;
    op.imm = d.word();
    if (toRegisters) {
        if (!decodeEaField(d, opcode, kControl | kModePostInc, size, op.src)) return Decoded::kIllegal;
        op.run = size == kWord ? KindTable<MemoryToRegisters<kWord>>::of(op.src.kind)
                               : KindTable<MemoryToRegisters<kLong>>::of(op.src.kind);
    } else {
        if (!decodeEaField(d, opcode, kControlAlterable | kModePreDec, size, op.dst)) return Decoded::kIllegal;
        op.run = size == kWord ? KindTable<RegistersToMemory<kWord>>::of(op.dst.kind)
                               : KindTable<RegistersToMemory<kLong>>::of(op.dst.kind);
    }
    return Decoded::kNext;
}

} // namespace host::emul::m68k
