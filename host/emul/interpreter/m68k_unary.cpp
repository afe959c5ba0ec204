// One-operand instructions: NEG NEGX CLR TST TAS, and EXT EXTB SWAP on a data register.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"
#include "host/emul/interpreter/m68k_fusion.h"

namespace host::emul::m68k {
namespace {

template <Size S>
struct Negate {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        modifyEa<S, K>(c, op->dst, [&](uint32_t value) {
            // Wraps within the operand size: byte 0x80 negates to itself.
            const uint32_t result = (0 - value) & kMask<S>;
            setSub<S>(c, value, 0, result);
            return result;
        });
        return chain(c, op + 1);
    }
};

// NEGX: 0 - operand - X; Z is cleared by a result other than 0, otherwise left as it was.
template <Size S>
struct NegateWithExtend {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        modifyEa<S, K>(c, op->dst, [&](uint32_t value) {
            const uint32_t result = (0 - value - c.x) & kMask<S>;
            // Cannot be told from the result: byte 0xFF with X = 1 gives 0 and still borrows.
            const uint32_t borrow = value != 0 || c.x != 0;
            // Keeping Z across a zero result lets a chain of NEGX, low part first, end with Z set
            // only if the whole number is zero. V needs both operand and result negative: byte
            // 0x80 gives 0x80 with X = 0 and sets V, but 0x7F with X = 1 does not.
            setNzvc(c, (result & kSign<S>) != 0, flagZ(c) && result == 0, (value & result & kSign<S>) != 0, borrow);
            c.x = borrow;
            return result;
        });
        return chain(c, op + 1);
    }
};

template <Size S>
struct Clear {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        writeEa<S, K>(c, op->dst, 0);
        setLogic<S>(c, 0);
        return chain(c, op + 1);
    }
};

template <Size S>
struct Test {
    // The operand is in op->src, unlike the writing instructions here, which use op->dst;
    // decodeUnary fills the matching one.
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        setLogic<S>(c, readEa<S, K>(c, op->src));
        return chain(c, op + 1);
    }
};

template <Size S>
struct TestAndSet { // S is always a byte
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        modifyEa<S, K>(c, op->dst, [&](uint32_t value) {
            // The flags describe the byte before bit 7 is set. A first TAS on 0 reports Z and
            // stores 0x80; a second finds 0x80 and reports N, which is what makes it usable as a
            // lock.
            setLogic<S>(c, value);
            return value | 0x80;
        });
        return chain(c, op + 1);
    }
};

// The upper half of the register is kept: 0x12340080 becomes 0x1234FF80.
Op *extendByteToWord(Cpu &c, Op *op) {
    const uint32_t value = uint32_t(int32_t(int8_t(c.r[op->rx]))) & 0xFFFF;
    setLow<kWord>(c.r[op->rx], value);
    setLogic<kWord>(c, value);
    return chain(c, op + 1);
}
Op *extendWordToLong(Cpu &c, Op *op) {
    c.r[op->rx] = uint32_t(int32_t(int16_t(c.r[op->rx])));
    setLogic<kLong>(c, c.r[op->rx]);
    return chain(c, op + 1);
}
// Replaces the whole register, so bits 31-8 are lost: 0x12340080 becomes 0xFFFFFF80.
Op *extendByteToLong(Cpu &c, Op *op) {
    c.r[op->rx] = uint32_t(int32_t(int8_t(c.r[op->rx])));
    setLogic<kLong>(c, c.r[op->rx]);
    return chain(c, op + 1);
}
// 0x12345678 becomes 0x56781234, and N is then the old bit 15.
Op *swapHalves(Cpu &c, Op *op) {
    c.r[op->rx] = c.r[op->rx] >> 16 | c.r[op->rx] << 16;
    setLogic<kLong>(c, c.r[op->rx]);
    return chain(c, op + 1);
}

} // namespace

// The byte list has no kAn, in step with decodeUnary, which accepts an address register only for
// word and long TST.
void addUnaryFusions(Fusions &f) {
    addFusions<Test<kByte>, kDn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addFusions<Test<kWord>, kDn, kAn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addFusions<Test<kLong>, kDn, kAn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
}

Decoded decodeUnary(Decoder &d, uint16_t opcode, Op &op) {
    op.rx = uint8_t(opcode & 7);
    // These exact patterns go first: 0x4840, for one, would otherwise pass the size check below
    // and be decoded as a NEG.
    switch (opcode & 0xFFF8) {
    case 0x4840: op.run = swapHalves; return Decoded::kNext;
    case 0x4880: op.run = extendByteToWord; return Decoded::kNext;
    case 0x48C0: op.run = extendWordToLong; return Decoded::kNext;
    case 0x49C0: op.run = extendByteToLong; return Decoded::kNext;
    default: break;
    }
    // TAS lies in the TST group with size field 3, so it must be taken out before sizeField is
    // asked.
    if ((opcode & 0xFFC0) == 0x4AC0) { // TAS
        if (!decodeEaField(d, opcode, kDataAlterable, kByte, op.dst)) return Decoded::kIllegal;
        op.run = KindTable<TestAndSet<kByte>>::of(op.dst.kind);
        return Decoded::kNext;
    }
    Size size;
    if (!sizeField((opcode >> 6) & 3, size)) return Decoded::kIllegal;
    const unsigned kind = (opcode >> 9) & 7; // 0 NEGX, 1 CLR, 2 NEG, 5 TST
    if (kind == 5) {                         // the 68020 tests any operand; an address register as a word or a long
        if (!decodeEaField(d, opcode, size == kByte ? kData : kAll, size, op.src)) return Decoded::kIllegal;
        op.run = byKind<Test>(size, op.src.kind);
        return Decoded::kNext;
    }
    if (!decodeEaField(d, opcode, kDataAlterable, size, op.dst)) return Decoded::kIllegal;
    // Any kind other than 0 and 1 ends as NEG, so the caller must send only the four kinds listed
    // above.
    op.run = kind == 0   ? byKind<NegateWithExtend>(size, op.dst.kind)
             : kind == 1 ? byKind<Clear>(size, op.dst.kind)
                         : byKind<Negate>(size, op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
