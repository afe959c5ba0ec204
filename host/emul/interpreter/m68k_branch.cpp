// The conditional family: Bcc BRA BSR (8-, 16- and 32-bit displacements), DBcc, Scc, TRAPcc.
// One handler per condition, so that the test is straight code.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"
#include "host/emul/interpreter/m68k_fusion.h"

#include <array>
#include <utility>

namespace host::emul::m68k {
namespace {

Op *branchToSubroutine(Cpu &c, Op *op) {
    // The return address lies behind the whole instruction, displacement words included, which is
    // why length is added and not a fixed 2.
    push32(c, op->pc + op->length);
    return chainTaken(c, jumpToTarget(c, op));
}

template <unsigned CC>
struct TrapOn {
    static Op *run(Cpu &c, Op *op) {
        if (test<CC>(c)) raise(c, kTrapcc);
        return chain(c, op + 1);
    }
};

template <unsigned CC>
struct SetOn {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        writeEa<kByte, K>(c, op->dst, test<CC>(c) ? 0xFF : 0);
        return chain(c, op + 1);
    }
};

template <template <unsigned> class F, size_t... I>
constexpr std::array<Handler, 16> conditionTable(std::index_sequence<I...>) {
    return {&F<I>::run...};
}
template <template <unsigned> class F>
Handler byCondition(unsigned cc) {
    // Built at compile time, so choosing a condition costs one lookup at decoding and nothing when
    // the Op runs.
    static constexpr std::array<Handler, 16> table = conditionTable<F>(std::make_index_sequence<16>());
    return table[cc];
}

template <size_t... I>
constexpr std::array<Handler (*)(EaKind), 16> setTable(std::index_sequence<I...>) {
    return {&KindTable<SetOn<I>>::of...};
}
Handler setHandler(unsigned cc, EaKind kind) {
    static constexpr auto table = setTable(std::make_index_sequence<16>());
    return table[cc](kind);
}

} // namespace

Decoded decodeBranch(Decoder &d, uint16_t opcode, Op &op) {
    const unsigned cc = (opcode >> 8) & 15;
    if ((opcode >> 12) == 6) {
        // Displacements count from the opcode's address plus 2, whatever their size: at 0x1000,
        // 0x60FE branches to 0x1000 itself, and 0x6000 0x0010 to 0x1012.
        const uint32_t base = d.pc() + 2;
        int32_t disp = int8_t(opcode & 0xFF);
        // The byte values 0 and -1 announce a word or a long displacement, so neither can be a
        // short displacement itself.
        if (disp == 0) disp = int16_t(d.word());
        else if (disp == -1) disp = int32_t(d.longWord());
        op.target = base + uint32_t(disp);
        if (cc == kF) { // BSR
            op.run = branchToSubroutine;
            return Decoded::kEnd;
        }
        op.run = byCondition<Branch>(cc);
        // BRA never falls through, so the block ends. After a Bcc the next instruction must be
        // decoded into the following Op, where the path not taken continues.
        return cc == kT ? Decoded::kEnd : Decoded::kNext;
    }
    // DBcc and TRAPcc occupy addressing modes that Scc cannot use, so both are picked out before
    // the operand field is decoded as a destination.
    if ((opcode & 0xF8) == 0xC8) { // DBcc
        const uint32_t base = d.pc() + 2;
        op.target = base + uint32_t(int32_t(int16_t(d.word())));
        op.rx = uint8_t(opcode & 7);
        op.run = byCondition<DecrementAndBranch>(cc);
        return Decoded::kNext;
    }
    if ((opcode & 0xF8) == 0xF8 && (opcode & 7) >= 2) { // TRAPcc, with an operand word, long or none
        const unsigned form = opcode & 7;               // (forms 0 and 1 are Scc to an absolute address)
        // The operand is read only to move the decoder past it; its value is not kept.
        if (form == 2) d.word();
        else if (form == 3) d.longWord();
        else if (form != 4) return Decoded::kIllegal;
        op.run = byCondition<TrapOn>(cc);
        return Decoded::kNext;
    }
    if (!decodeEaField(d, opcode, kDataAlterable, kByte, op.dst)) return Decoded::kIllegal;
    op.run = setHandler(cc, op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
