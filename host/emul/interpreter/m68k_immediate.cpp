// ORI ANDI SUBI ADDI EORI CMPI: an immediate against an operand; and ORI, ANDI, EORI to CCR.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"
#include "host/emul/interpreter/m68k_fusion.h"

namespace host::emul::m68k {
namespace {

// CMPI only reads its operand and sets the flags. The others go through modifyEa, which works out
// the address once for both the read and the write.
template <Alu O, Size S>
struct WithImmediate {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        if constexpr (O == Alu::kCmp) alu<O, S>(c, op->imm, readEa<S, K>(c, op->dst));
        else modifyEa<S, K>(c, op->dst, [&](uint32_t value) { return alu<O, S>(c, op->imm, value); });
        return chain(c, op + 1);
    }
};

Op *orCcr(Cpu &c, Op *op) {
    setCcr(c, ccr(c) | op->imm);
    return chain(c, op + 1);
}
Op *andCcr(Cpu &c, Op *op) {
    setCcr(c, ccr(c) & op->imm);
    return chain(c, op + 1);
}
Op *eorCcr(Cpu &c, Op *op) {
    setCcr(c, ccr(c) ^ op->imm);
    return chain(c, op + 1);
}

} // namespace

// The compares write no operand, so they may take memory kinds. SUBI.W is listed for a data
// register alone, because a handler fused with a branch must not store to memory.
void addImmediateFusions(Fusions &f) {
    addFusions<WithImmediate<Alu::kCmp, kByte>, kDn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addFusions<WithImmediate<Alu::kCmp, kWord>, kDn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addFusions<WithImmediate<Alu::kCmp, kLong>, kDn, kInd, kPostInc, kDisp, kIndex, kAbs>(f);
    addFusions<WithImmediate<Alu::kSub, kWord>, kDn>(f);
}

Decoded decodeImmediate(Decoder &d, uint16_t opcode, Op &op) {
    const unsigned kind = (opcode >> 9) & 7;
    // These low bytes are the immediate mode with size byte (CCR) or word (SR). For example 0x023C
    // has kind 1, ANDI to CCR, and 0x027C is the same to SR.
    if (((opcode & 0xFF) == 0x3C || (opcode & 0xFF) == 0x7C) && (kind == 0 || kind == 1 || kind == 5)) { // CCR, SR
        const uint16_t value = d.word();
        if (opcode & 0x40) {
            op.run = raiseHandler<kPrivilege>;
            return Decoded::kEnd;
        }
        // CCR has five flags, X N Z V C, in bits 4 to 0.
        op.imm = value & 0x1F;
        op.run = kind == 0 ? orCcr : kind == 1 ? andCcr : eorCcr;
        return Decoded::kNext;
    }
    // Entries 4 and 7 only fill the table: the check below rejects those kinds before it is
    // indexed.
    static constexpr Alu kOps[8] = {Alu::kOr, Alu::kAnd, Alu::kSub, Alu::kAdd,
                                    Alu::kOr, Alu::kEor, Alu::kCmp, Alu::kOr};
    Size size;
    if (kind == 4 || kind == 7 || !sizeField((opcode >> 6) & 3, size)) return Decoded::kIllegal;
    // The immediate precedes the operand's extension words, so it must be fetched before
    // decodeEaField runs. A byte still takes a whole word, of which the low half counts.
    op.imm = size == kLong ? d.longWord() : size == kWord ? d.word() : d.word() & 0xFF;
    const Alu o = kOps[kind];
    // CMPI may read a PC-relative operand on the 68020.
    const uint16_t allowed = o == Alu::kCmp ? (kData & ~kModeImm) : kDataAlterable;
    if (!decodeEaField(d, opcode, allowed, size, op.dst)) return Decoded::kIllegal;
    op.run = aluHandler<WithImmediate>(o, size, op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
