// ADD SUB CMP, their A, X, M and Q forms: lines 5 (ADDQ SUBQ), 9 (SUB), B (CMP) and D (ADD).
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"
#include "host/emul/interpreter/m68k_fusion.h"

namespace host::emul::m68k {
namespace {

// ADDA SUBA CMPA: the source sign-extended, the whole address register.
template <Alu O, Size S>
struct ToAddress {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        // A word source reaches all 32 bits: 0xFFFE is added as 0xFFFFFFFE, so the register drops
        // by 2. CMPA then compares as a long whatever S is, and it is the one form here that sets
        // flags.
        const uint32_t value = uint32_t(signExtend<S>(readEa<S, K>(c, op->src)));
        if constexpr (O == Alu::kAdd) c.r[op->rx] += value;
        else if constexpr (O == Alu::kSub) c.r[op->rx] -= value;
        else alu<Alu::kCmp, kLong>(c, value, c.r[op->rx]);
        return chain(c, op + 1);
    }
};

// ADDQ SUBQ: to an address register, the whole register and no flags.
template <Alu O, Size S>
struct Quick {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        // The address register changes as a whole even when S is kWord, and alu() is bypassed so
        // that the flags survive. decodeQuick() keeps byte size away from this branch.
        if constexpr (K == kAn) {
            if constexpr (O == Alu::kAdd) c.r[op->dst.reg] += op->imm;
            else c.r[op->dst.reg] -= op->imm;
        } else {
            modifyEa<S, K>(c, op->dst, [&](uint32_t value) { return alu<O, S>(c, op->imm, value); });
        }
        return chain(c, op + 1);
    }
};

// ADDX SUBX: with X; Z is cleared by a result other than 0 and otherwise left as it was.
template <Alu O, Size S>
uint32_t withExtend(Cpu &c, uint32_t src, uint32_t dst) {
    uint32_t result, carry, overflow;
    if constexpr (O == Alu::kAdd) {
        // The sum is 64 bits wide so that the carry out of a long survives: 0xFFFFFFFF + 0 with X
        // set gives 0x100000000, hence result 0 and carry 1. Both operands must arrive masked to
        // S, or stray upper bits would disturb the carry.
        const uint64_t sum = uint64_t(dst) + src + c.x;
        result = uint32_t(sum) & kMask<S>;
        carry = uint32_t(sum >> (8 * S)) & 1;
        // Overflow needs operands of equal sign and a result of the other: as bytes, 0x7F + 0x01
        // gives 0x80 and sets V.
        overflow = (~(src ^ dst) & (src ^ result) & kSign<S>) != 0;
    } else {
        result = (dst - src - c.x) & kMask<S>;
        // Widened before X is added: with src 0xFFFFFFFF and X set, a 32-bit sum would wrap to 0
        // and the borrow would be lost.
        carry = uint64_t(src) + c.x > dst;
        overflow = ((src ^ dst) & (result ^ dst) & kSign<S>) != 0;
    }
    // The old Z is read before setNzvc() replaces it. Over a chain of ADDX or SUBX, Z thus ends
    // set only if it was set at the start and every part came out 0.
    setNzvc(c, (result & kSign<S>) != 0, flagZ(c) && result == 0, overflow, carry);
    c.x = carry;
    return result;
}

template <Alu O, Size S>
struct ExtendRegisters {
    static Op *run(Cpu &c, Op *op) {
        setLow<S>(c.r[op->rx], withExtend<O, S>(c, c.r[op->ry] & kMask<S>, c.r[op->rx] & kMask<S>));
        return chain(c, op + 1);
    }
};

// -(Ay),-(Ax)
template <Alu O, Size S>
struct ExtendMemory {
    static Op *run(Cpu &c, Op *op) {
        const uint32_t from = c.r[op->ry] - uint32_t(op->src.disp);
        const uint32_t src = read<S>(c, from);
        // Written back only after the read, so a read that does not return leaves Ay as it was. It
        // must still precede the next line: with Ax = Ay = 0x1008 and long size, the source comes
        // from 0x1004 and the destination from 0x1000.
        c.r[op->ry] = from;
        const uint32_t to = c.r[op->rx] - uint32_t(op->dst.disp);
        const uint32_t dst = read<S>(c, to);
        write<S>(c, to, withExtend<O, S>(c, src, dst));
        c.r[op->rx] = to;
        return chain(c, op + 1);
    }
};

// CMPM (Ay)+,(Ax)+
template <Size S>
struct CompareMemory {
    static Op *run(Cpu &c, Op *op) {
        const uint32_t src = read<S>(c, c.r[op->ry]);
        // Stepped before the second read, so that with Ax = Ay the two operands are neighbours:
        // longs at 0x1000 and 0x1004, leaving the register at 0x1008.
        c.r[op->ry] += uint32_t(op->src.disp);
        const uint32_t dst = read<S>(c, c.r[op->rx]);
        c.r[op->rx] += uint32_t(op->dst.disp);
        alu<Alu::kCmp, S>(c, src, dst);
        return chain(c, op + 1);
    }
};

template <template <Alu, Size> class F>
Handler sizedPair(Alu o, Size size) {
    // Anything but kAdd is taken as SUB. decodeArith() handles CMPM itself and never passes kCmp
    // here.
    if (o == Alu::kAdd)
        return size == kByte   ? F<Alu::kAdd, kByte>::run
               : size == kWord ? F<Alu::kAdd, kWord>::run
                               : F<Alu::kAdd, kLong>::run;
    return size == kByte   ? F<Alu::kSub, kByte>::run
           : size == kWord ? F<Alu::kSub, kWord>::run
                           : F<Alu::kSub, kLong>::run;
}

Decoded decodeQuick(Decoder &d, uint16_t opcode, Op &op) {
    Size size;
    if (!sizeField((opcode >> 6) & 3, size)) return Decoded::kIllegal;
    // An address register is allowed as a word or long destination, not as a byte.
    const uint16_t allowed = size == kByte ? kDataAlterable : kAlterable;
    if (!decodeEaField(d, opcode, allowed, size, op.dst)) return Decoded::kIllegal;
    const unsigned data = (opcode >> 9) & 7;
    // The three data bits hold 1 to 7, and 0 stands for 8: 0x5088 is ADDQ.L #8,A0.
    op.imm = data ? data : 8;
    op.run = aluHandler<Quick>(opcode & 0x100 ? Alu::kSub : Alu::kAdd, size, op.dst.kind);
    return Decoded::kNext;
}

} // namespace

void addArithFusions(Fusions &f) {
    // Pairs that CodeCache::decodeBlock() may merge with the conditional branch behind them, when
    // no instruction counter is set. A pair for which no fused handler is found runs as two Ops.
    addFusions<ToRegister<Alu::kCmp, kByte>, kDn, kInd, kPostInc, kDisp, kIndex, kAbs, kImm>(f);
    addFusions<ToRegister<Alu::kCmp, kWord>, kDn, kAn, kInd, kPostInc, kDisp, kIndex, kAbs, kImm>(f);
    addFusions<ToRegister<Alu::kCmp, kLong>, kDn, kAn, kInd, kPostInc, kDisp, kIndex, kAbs, kImm>(f);
    addFusions<ToAddress<Alu::kCmp, kLong>, kDn, kAn, kInd, kPostInc, kDisp, kAbs, kImm>(f);
    addFusions<ToRegister<Alu::kSub, kLong>, kDn, kImm>(f);
    addFusions<ToRegister<Alu::kSub, kWord>, kDn, kImm>(f);
    addFusions<ToRegister<Alu::kAdd, kLong>, kDn, kImm>(f);
    addFusions<Quick<Alu::kSub, kLong>, kDn>(f);
    addFusions<Quick<Alu::kSub, kWord>, kDn>(f);
    addFusions<Quick<Alu::kAdd, kLong>, kDn>(f);
}

// ADDA or ADDQ stepping a pointer down a column, then DBRA.
void addArithDecrementFusions(DecrementFusions &f) {
    // These forms leave the flags alone, so there is no result for a Bcc to test; they are paired
    // with the loop instruction instead.
    addDecrementFusion<&Quick<Alu::kAdd, kLong>::run<kAn>>(f);
    addDecrementFusion<&ToAddress<Alu::kAdd, kLong>::run<kDn>>(f);
    addDecrementFusion<&ToAddress<Alu::kAdd, kLong>::run<kImm>>(f);
    addDecrementFusion<&ToAddress<Alu::kAdd, kWord>::run<kDn>>(f);
    addDecrementFusion<&ToAddress<Alu::kAdd, kWord>::run<kImm>>(f);
}

Decoded decodeArith(Decoder &d, uint16_t opcode, Op &op) {
    const unsigned line = opcode >> 12;
    if (line == 5) return decodeQuick(d, opcode, op);
    // Every line other than 5, 9 and D is taken as a compare, so the caller must pass only the
    // four lines handled here.
    const Alu o = line == 0xD ? Alu::kAdd : line == 9 ? Alu::kSub : Alu::kCmp;
    const unsigned opmode = (opcode >> 6) & 7, reg = (opcode >> 9) & 7;
    op.rx = uint8_t(reg);
    if (opmode == 3 || opmode == 7) { // ADDA SUBA CMPA
        const Size size = opmode == 3 ? kWord : kLong;
        if (!decodeEaField(d, opcode, kAll, size, op.src)) return Decoded::kIllegal;
        // c.r holds the data registers at 0-7 and the address registers at 8-15.
        op.rx = uint8_t(8 + reg);
        op.run = aluHandler<ToAddress>(o, size, op.src.kind);
        return Decoded::kNext;
    }
    Size size;
    // The result needs no check: opmodes 3 and 7 have left above, so the two size bits are 0, 1 or
    // 2.
    sizeField(opmode & 3, size);
    if (opmode < 3) { // <ea>,Dn
        if (!decodeEaField(d, opcode, size == kByte ? kData : kAll, size, op.src)) return Decoded::kIllegal;
        op.run = aluHandler<ToRegister>(o, size, op.src.kind);
        return Decoded::kNext;
    }
    const unsigned mode = (opcode >> 3) & 7, other = opcode & 7;
    if (mode <= 1) { // ADDX SUBX (mode 0: registers, 1: memory), CMPM (line B, mode 1)
        // Only the memory form exists for compares: 0xB308 is CMPM.B (A0)+,(A1)+, which gives rx =
        // 9 and ry = 8.
        if (o == Alu::kCmp && mode == 0) return Decoded::kIllegal;
        op.rx = uint8_t(mode ? 8 + reg : reg);
        op.ry = uint8_t(mode ? 8 + other : other);
        // The step for each register, used by the memory handlers only. It depends on the register
        // as well as the size, since a byte step on A7 is 2.
        op.src.disp = addressStep(size, op.ry);
        op.dst.disp = addressStep(size, op.rx);
        if (o == Alu::kCmp)
            op.run = size == kByte   ? CompareMemory<kByte>::run
                     : size == kWord ? CompareMemory<kWord>::run
                                     : CompareMemory<kLong>::run;
        else op.run = mode ? sizedPair<ExtendMemory>(o, size) : sizedPair<ExtendRegisters>(o, size);
        return Decoded::kNext;
    }
    // Dn,<ea> (line B has EOR here, decoded with the logic)
    if (!decodeEaField(d, opcode, kMemoryAlterable, size, op.dst)) return Decoded::kIllegal;
    op.run = aluHandler<FromRegister>(o, size, op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
