// MOVE, MOVEA, MOVEQ and the moves to and from CCR and SR. MOVE is the commonest instruction
// of compiled code: it has a handler for every pair of operand kinds.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"
#include "host/emul/interpreter/m68k_ea.h"
#include "host/emul/interpreter/m68k_fusion.h"

namespace host::emul::m68k {
namespace {

// Pairs with an address register or immediate destination have an empty body: the pair table needs
// an entry for them, but decodeMove sends the first to MoveA and rejects the second.
template <Size S>
struct Move {
    template <EaKind SK, EaKind DK>
    static Op *run(Cpu &c, Op *op) {
        if constexpr (DK != kAn && DK != kImm) {
            // The source is read and stepped before the destination's address is found. With A0 =
            // 0x1000, MOVE.L (A0)+,(A0)+ reads 0x1000, writes 0x1004 and leaves A0 at 0x1008.
            const uint32_t value = readEa<S, SK>(c, op->src);
            writeEa<S, DK>(c, op->dst, value);
            setLogic<S>(c, value);
        }
        return chain(c, op + 1);
    }
};

// MOVEA: a word is sign-extended; the flags stay.
template <Size S>
struct MoveA {
    template <EaKind SK>
    static Op *run(Cpu &c, Op *op) {
        // readEa steps the source register before the assignment, so MOVEA.L (A0)+,A0 ends with
        // the value loaded, not the stepped address. A word 0x8000 loads as 0xFFFF8000.
        c.r[op->rx] = uint32_t(signExtend<S>(readEa<S, SK>(c, op->src)));
        return chain(c, op + 1);
    }
};

// The immediate was extended to 32 bits at decode time, so the whole register is replaced and the
// flags come from the long value.
Op *moveq(Cpu &c, Op *op) {
    c.r[op->rx] = op->imm;
    setLogic<kLong>(c, op->imm);
    return chain(c, op + 1);
}

Op *moveFromCcr(Cpu &c, Op *op) {
    writeAny(c, op->dst, kWord, ccr(c));
    return chain(c, op + 1);
}

// The operand is a word although the flags fill only its low bits, so (An)+ moves by 2.
Op *moveToCcr(Cpu &c, Op *op) {
    setCcr(c, readAny(c, op->src, kWord));
    return chain(c, op + 1);
}

// MOVEA is chosen by the source kind alone, since its destination register is in op.rx. Size must
// not be kByte with an address register: it would get the long form, and decodeMove rejects that
// pair first.
Handler moveHandler(Size size, EaKind source, EaKind destination) {
    if (destination == kAn) {
        return size == kWord ? KindTable<MoveA<kWord>>::of(source) : KindTable<MoveA<kLong>>::of(source);
    }
    switch (size) {
    case kByte: return KindPairTable<Move<kByte>>::of(source, destination);
    case kWord: return KindPairTable<Move<kWord>>::of(source, destination);
    default: return KindPairTable<Move<kLong>>::of(source, destination);
    }
}

// MOVE to a data register, then a branch on what was moved.
template <Size S, EaKind... K>
void addMovesToData(Fusions &f) {
    (addFusion<&Move<S>::template run<K, kDn>>(f), ...);
}

// MOVE between registers and memory walked by (An)+ or -(An), then DBRA: copy and fill loops.
template <Size S, EaKind D, EaKind... K>
void addMovesBeforeDecrement(DecrementFusions &f) {
    (addDecrementFusion<&Move<S>::template run<K, D>>(f), ...);
}
template <Size S>
void addMovesBeforeDecrement(DecrementFusions &f) {
    // The kind after S is the destination; those that follow are the sources.
    addMovesBeforeDecrement<S, kPostInc, kDn, kInd, kPostInc, kPreDec, kDisp, kImm>(f);
    addMovesBeforeDecrement<S, kPreDec, kDn, kInd, kPostInc, kPreDec, kDisp, kImm>(f);
    // For a data register only the stepping sources are listed, as in a loop that reads through
    // memory.
    addMovesBeforeDecrement<S, kDn, kPostInc, kPreDec>(f);
}

} // namespace

void addMoveDecrementFusions(DecrementFusions &f) {
    addMovesBeforeDecrement<kByte>(f);
    addMovesBeforeDecrement<kWord>(f);
    addMovesBeforeDecrement<kLong>(f);
}

void addMoveFusions(Fusions &f) {
    // The byte list has no kAn, because a byte cannot be moved from an address register. All these
    // moves end in a data register, as thenBranch needs a first handler that stores nothing to
    // memory.
    addMovesToData<kByte, kDn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addMovesToData<kWord, kDn, kAn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addMovesToData<kLong, kDn, kAn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addFusion<&moveq>(f);
}

Decoded decodeMove(Decoder &d, uint16_t opcode, Op &op) {
    const unsigned line = opcode >> 12;
    if (line == 7) {
        op.rx = uint8_t((opcode >> 9) & 7);
        // For example 0x70FF is MOVEQ #-1,D0 and gives 0xFFFFFFFF.
        op.imm = uint32_t(int32_t(int8_t(opcode & 0xFF)));
        op.run = moveq;
        return Decoded::kNext;
    }
    if (line == 4) {
        const unsigned kind = (opcode >> 9) & 3; // 0 from SR, 1 from CCR, 2 to CCR, 3 to SR
        const bool toFlags = kind >= 2;
        Ea &ea = toFlags ? op.src : op.dst;
        // The operand is checked before the privilege case, so an SR move with a mode it does not
        // accept is illegal rather than a privilege violation.
        if (!decodeEaField(d, opcode, toFlags ? kData : kDataAlterable, kWord, ea)) return Decoded::kIllegal;
        if (kind == 0 || kind == 3) {
            op.run = raiseHandler<kPrivilege>;
            return Decoded::kEnd;
        }
        op.run = kind == 1 ? moveFromCcr : moveToCcr;
        return Decoded::kNext;
    }
    // MOVE has its own size code, 1 byte, 3 word and 2 long, so sizeField does not apply.
    const Size size = line == 1 ? kByte : line == 3 ? kWord : kLong;
    // The destination has its register above its mode, the reverse of the source field, so
    // decodeEaField cannot read it. For example 0x22D8 has register 1, mode 3: MOVE.L (A0)+,(A1)+.
    const unsigned dstMode = (opcode >> 6) & 7, dstReg = (opcode >> 9) & 7;
    // The source's extension words come first in the instruction, so it must be decoded before the
    // destination.
    if (!decodeEaField(d, opcode, size == kByte ? kData : kAll, size, op.src)) return Decoded::kIllegal;
    const bool toAddress = dstMode == 1;
    if (toAddress && size == kByte) return Decoded::kIllegal;
    const uint16_t allowed = toAddress ? uint16_t(kModeAn) : kDataAlterable;
    if (!(modeBit(dstMode, dstReg) & allowed)) return Decoded::kIllegal;
    if (!decodeEa(d, dstMode, dstReg, size, op.dst)) return Decoded::kIllegal;
    // Only MoveA uses rx; the other moves find their destination through op.dst.
    op.rx = uint8_t(8 + dstReg);
    op.run = moveHandler(size, op.src.kind, op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
