// Compare-and-swap and bounds checks: CAS, CAS2, CHK, and the 68020's CHK2 and CMP2.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

// CAS Dc,Du,<ea>: the operand is compared with Dc; equal, it becomes Du; else Dc takes it.
template <Size S>
struct CompareAndSwap {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        if constexpr (kInMemory<K>) {
            const unsigned dc = op->imm & 7, du = (op->imm >> 6) & 7;
            const uint32_t at = address<K>(c, op->dst);
            const uint32_t value = read<S>(c, at);
            alu<Alu::kCmp, S>(c, c.r[dc] & kMask<S>, value);
            if (flagZ(c)) write<S>(c, at, c.r[du]);
            else setLow<S>(c.r[dc], value);
            step<K>(c, op->dst);
        }
        return chain(c, op + 1);
    }
};

// CAS2 Dc1:Dc2,Du1:Du2,(Rn1):(Rn2): both operands must match for both to be updated.
template <Size S>
Op *compareAndSwapTwo(Cpu &c, Op *op) {
    const uint32_t first = op->imm, second = op->target;
    const uint32_t at1 = c.r[first >> 12], at2 = c.r[second >> 12];
    const unsigned dc1 = first & 7, dc2 = second & 7;
    const uint32_t value1 = read<S>(c, at1), value2 = read<S>(c, at2);
    alu<Alu::kCmp, S>(c, c.r[dc1] & kMask<S>, value1);
    if (flagZ(c)) alu<Alu::kCmp, S>(c, c.r[dc2] & kMask<S>, value2);
    if (flagZ(c)) {
        write<S>(c, at1, c.r[(first >> 6) & 7]);
        write<S>(c, at2, c.r[(second >> 6) & 7]);
    } else { // with Dc1 = Dc2 the first operand is what stays
        setLow<S>(c.r[dc2], value2);
        setLow<S>(c.r[dc1], value1);
    }
    return chain(c, op + 1);
}

// CHK <ea>,Dn: raises the exception when Dn < 0 (N set) or Dn > the bound (N cleared). Z, V and
// C are undefined (here: from Dn as a logic result); so is N when nothing is raised.
template <Size S>
struct Check {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const int32_t bound = signExtend<S>(readEa<S, K>(c, op->src));
        const int32_t value = signExtend<S>(c.r[op->rx]);
        setLogic<S>(c, uint32_t(value) & kMask<S>);
        if (value < 0 || value > bound) {
            setNzvc(c, value < 0, flagZ(c), 0, 0);
            raise(c, kChk);
        }
        return chain(c, op + 1);
    }
};

// CHK2 and CMP2 <ea>,Rn: the bounds pair at <ea> (lower, then upper). An upper bound below the
// lower one (unsigned) makes a range that wraps around, which is how signed bounds that straddle
// 0 work. Z: Rn equals a bound; C: Rn is outside. An address register is checked whole against
// sign-extended bounds. N and V are undefined (here: cleared).
template <Size S>
struct Bounds {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        if constexpr (kInMemory<K>) {
            const uint32_t at = address<K>(c, op->src);
            uint32_t lower = read<S>(c, at), upper = read<S>(c, at + S);
            const unsigned rn = op->imm >> 12;
            uint32_t value = c.r[rn] & kMask<S>;
            if (rn >= 8) {
                lower = uint32_t(signExtend<S>(lower));
                upper = uint32_t(signExtend<S>(upper));
                value = c.r[rn];
            }
            const bool inside = lower <= upper ? lower <= value && value <= upper : value >= lower || value <= upper;
            setNzvc(c, 0, value == lower || value == upper, 0, !inside);
            if (!inside && (op->imm & 0x800)) raise(c, kChk);
        }
        return chain(c, op + 1);
    }
};

} // namespace

Decoded decodeCompareSwap(Decoder &d, uint16_t opcode, Op &op) {
    if ((opcode & 0xF000) == 0x4000) { // CHK: bit 7 set for a word, clear for a long
        const Size size = opcode & 0x80 ? kWord : kLong;
        if (!decodeEaField(d, opcode, kData, size, op.src)) return Decoded::kIllegal;
        op.rx = uint8_t((opcode >> 9) & 7);
        op.run = byKind<Check>(size, op.src.kind);
        return Decoded::kNext;
    }
    if ((opcode & 0xFDFF) == 0x0CFC) { // CAS2
        op.imm = d.word();
        op.target = d.word();
        if ((op.imm & 0x0E38) || (op.target & 0x0E38)) return Decoded::kIllegal;
        op.run = opcode & 0x200 ? compareAndSwapTwo<kLong> : compareAndSwapTwo<kWord>;
        return Decoded::kNext;
    }
    const unsigned sizeBits = (opcode >> 9) & 3;
    op.imm = d.word();
    if (opcode & 0x800) { // CAS: size 01 byte, 10 word, 11 long
        static constexpr Size kCasSizes[4] = {kByte, kByte, kWord, kLong};
        const Size size = kCasSizes[sizeBits];
        if (op.imm & 0xFE38) return Decoded::kIllegal;
        if (!decodeEaField(d, opcode, kMemoryAlterable, size, op.dst)) return Decoded::kIllegal;
        op.run = byKind<CompareAndSwap>(size, op.dst.kind);
        return Decoded::kNext;
    }
    Size size; // CHK2, CMP2: 00 byte, 01 word, 10 long
    if (!sizeField(sizeBits, size) || (op.imm & 0x07FF)) return Decoded::kIllegal;
    if (!decodeEaField(d, opcode, kControl, size, op.src)) return Decoded::kIllegal;
    op.run = byKind<Bounds>(size, op.src.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
