// Jumps, calls and returns (JMP JSR RTS RTD RTR), frames (LINK UNLK), addresses (LEA PEA),
// TRAP #n (the host services), TRAPV, NOP and BKPT.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

// JMP and JSR in one template. Register and immediate kinds only go on to the next Op: KindTable
// instantiates run for each kind, but decodeFlow admits control modes alone.
template <bool Subroutine>
struct Jump {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        if constexpr (kInMemory<K>) {
            // The address is worked out before the push, since a target based on A7 must use the
            // stack pointer as it was before the return address went on.
            const uint32_t to = address<K>(c, op->dst);
            // The return address is that of the next instruction: a 6-byte JSR at 0x1000 pushes
            // 0x1006.
            if constexpr (Subroutine) push32(c, op->pc + op->length);
            if constexpr (K == kAbs) return chainTaken(c, jumpToTarget(c, op)); // target: the same fixed address
            return operationAt(c, to);
        }
        return chain(c, op + 1);
    }
};

Op *returnFromSubroutine(Cpu &c, Op *) { return operationAt(c, pop32(c)); }

Op *returnAndDeallocate(Cpu &c, Op *op) {
    const uint32_t to = pop32(c);
    c.r[15] += op->imm;
    return operationAt(c, to);
}

// The stack holds the flags as a word, then the return address as a long at A7 + 2, hence 6 bytes
// in all.
Op *returnAndRestoreCcr(Cpu &c, Op *) {
    const uint32_t flags = read<kWord>(c, c.r[15]);
    const uint32_t to = read<kLong>(c, c.r[15] + 2);
    c.r[15] += 6;
    setCcr(c, flags);
    return operationAt(c, to);
}

// The immediate is signed, and negative to reserve locals. With A7 = 0x1000, LINK A6,#-8 saves A6
// at 0xFFC, sets A6 to 0xFFC and leaves A7 at 0xFF4.
Op *link(Cpu &c, Op *op) {
    push32(c, c.r[op->rx]);
    c.r[op->rx] = c.r[15];
    c.r[15] += op->imm;
    return chain(c, op + 1);
}

// Undoes link: a frame at 0xFFC puts A7 back to 0x1000. The saved value is read before either
// register changes.
Op *unlink(Cpu &c, Op *op) {
    const uint32_t frame = c.r[op->rx];
    const uint32_t saved = read<kLong>(c, frame);
    c.r[15] = frame + 4;
    c.r[op->rx] = saved;
    return chain(c, op + 1);
}

struct LoadAddress {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        c.r[op->rx] = address<K>(c, op->src);
        return chain(c, op + 1);
    }
};

struct PushAddress {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        push32(c, address<K>(c, op->src));
        return chain(c, op + 1);
    }
};

// Null from the host ends the call.
Op *trap(Cpu &c, Op *op) {
    // The host chooses the Op to go on with, so execution need not continue at op + 1.
    Op *next = c.host->trap(c, op, op->imm);
    return next ? chain(c, next) : nullptr;
}

Op *trapOnOverflow(Cpu &c, Op *op) {
    if (flagV(c)) raise(c, kTrapcc);
    return chain(c, op + 1);
}

Op *nothing(Cpu &c, Op *op) { return chain(c, op + 1); }

} // namespace

Decoded decodeFlow(Decoder &d, uint16_t opcode, Op &op) {
    // Address registers are entries 8 to 15 of c.r, so LINK and UNLK find theirs at 8 plus the low
    // three bits. LEA replaces this value below.
    op.rx = uint8_t(8 + (opcode & 7));
    switch (opcode & 0xFFF8) {
    case 0x4808: op.imm = d.longWord(), op.run = link; return Decoded::kNext;                         // LINK.L
    // Sign extension lets link simply add: 0xFFF8 becomes 0xFFFFFFF8, which takes 8 off A7.
    case 0x4E50: op.imm = uint32_t(int32_t(int16_t(d.word()))), op.run = link; return Decoded::kNext; // LINK.W
    case 0x4E58: op.run = unlink; return Decoded::kNext;
    case 0x4848: return Decoded::kIllegal; // BKPT: no debugger answers it, so the 68020 takes it as illegal
    default: break;
    }
    if ((opcode & 0xFFF0) == 0x4E40) {
        op.imm = opcode & 15;
        op.run = trap;
        return Decoded::kNext;
    }
    switch (opcode) {
    case 0x4E71: op.run = nothing; return Decoded::kNext;
    case 0x4E74: op.imm = uint32_t(int32_t(int16_t(d.word()))), op.run = returnAndDeallocate; return Decoded::kEnd;
    case 0x4E75: op.run = returnFromSubroutine; return Decoded::kEnd;
    case 0x4E76: op.run = trapOnOverflow; return Decoded::kNext;
    case 0x4E77: op.run = returnAndRestoreCcr; return Decoded::kEnd;
    default: break;
    }
    if ((opcode & 0xFF80) == 0x4E80) { // JSR, JMP
        if (!decodeEaField(d, opcode, kControl, kLong, op.dst)) return Decoded::kIllegal;
        // Only the kAbs form of Jump goes through target; the other kinds work out their address
        // at each run.
        op.target = uint32_t(op.dst.disp);
        const bool subroutine = !(opcode & 0x40);
        op.run = subroutine ? KindTable<Jump<true>>::of(op.dst.kind) : KindTable<Jump<false>>::of(op.dst.kind);
        return Decoded::kEnd;
    }
    if ((opcode & 0xF1C0) == 0x41C0 || (opcode & 0xFFC0) == 0x4840) { // LEA, PEA
        if (!decodeEaField(d, opcode, kControl, kLong, op.src)) return Decoded::kIllegal;
        // Bit 8 is set in each LEA opcode and clear in PEA (0x4840), so it tells the two apart
        // once either pattern has matched.
        const bool lea = opcode & 0x100;
        op.rx = uint8_t(8 + ((opcode >> 9) & 7));
        op.run = lea ? KindTable<LoadAddress>::of(op.src.kind) : KindTable<PushAddress>::of(op.src.kind);
        return Decoded::kNext;
    }
    return Decoded::kIllegal;
}

} // namespace host::emul::m68k
