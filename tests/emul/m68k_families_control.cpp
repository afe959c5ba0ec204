// The generator's emitters for branches, jumps, frames, MOVEM, MOVEP, decimal arithmetic, compare-and-swap, CHK, calls,
// faults and words of any value.
#include "m68k_generator.h"

#include <stdlib.h>

namespace cputest::generator {

void Generator::branch() {
    const unsigned cc = below(16);
    const unsigned kind = below(3);                                          // .b .w .l
    Instr &in = emit("bra/bcc", uint16_t(0x6000 | (cc == 1 ? 0 : cc) << 8)); // BSR: subroutineCall
    in.target = int(body_.size()) + int(below(4));                           // the next instruction or a few later
    if (kind == 0) in.fix = Instr::kByte;
    else if (kind == 1) in.fix = Instr::kWord, in.words.push_back(0), in.fixWord = 1;
    else in.fix = Instr::kLong, in.words[0] |= 0xFF, in.words.push_back(0), in.words.push_back(0), in.fixWord = 1;
}

void Generator::decrementAndBranch() {
    Instr &in = emit("dbcc", uint16_t(0x50C8 | below(16) << 8 | writableData()));
    in.words.push_back(0);
    in.fix = Instr::kWord, in.fixWord = 1;
    in.target = int(body_.size()) + int(below(3));
}

void Generator::setOn() {
    Operand op;
    if (!operand(op, kDataAlterable, B, true)) return;
    append(emit("scc", uint16_t(0x50C0 | below(16) << 8 | op.field())), op);
}

// JMP forward through (d16,PC) or through an address register loaded by LEA (d16,PC).
void Generator::jump() {
    const int target = int(body_.size()) + 1 + int(below(3));
    if (chance(50)) {
        Instr &in = emit("jmp (d16,pc)", 0x4EFA);
        in.words.push_back(0);
        in.fix = Instr::kWord, in.fixWord = 1, in.target = target;
        return;
    }
    const unsigned an = writableAddress();
    Instr &lea = emit("lea (d16,pc)", uint16_t(0x41FA | an << 9));
    lea.words.push_back(0);
    lea.fix = Instr::kWord, lea.fixWord = 1, lea.target = target + 1; // past the jmp itself
    emit("jmp (an)", uint16_t(0x4ED0 | an));
}

void Generator::loadAddress() {
    Operand op;
    if (!memoryOperand(op, kControlModes, L)) return;
    if (chance(60) || !memoryMode_) {
        append(emit("lea", uint16_t(0x41C0 | writableAddress() << 9 | op.field())), op);
    } else {
        if (!fits(15, -4, -4, L)) return;
        stepped(15, -4);
        append(emit("pea", uint16_t(0x4840 | op.field())), op);
    }
}

// LINK and UNLK as a pair, with a push between them.
void Generator::frame() {
    if (!memoryMode_ || !fits(15, -64, 0, L)) return;
    const unsigned an = 4 + below(3);
    const int16_t size = int16_t(-4 * between(0, 8));
    if (chance(50)) emit("link.w", uint16_t(0x4E50 | an)).words.push_back(uint16_t(size));
    else {
        Instr &in = emit("link.l", uint16_t(0x4808 | an));
        in.words.push_back(size < 0 ? 0xFFFF : 0);
        in.words.push_back(uint16_t(size));
    }
    emit("move.l d,-(sp)", uint16_t(0x2F00 | readableData()));
    emit("unlk", uint16_t(0x4E58 | an));
}

void Generator::movem() {
    const Size size = chance(50) ? W : L;
    const bool toRegisters = chance(50);
    uint16_t list = 0;
    const unsigned count = 1 + below(6);
    for (unsigned i = 0; i < count; ++i) {
        if (toRegisters) { // only free registers are loaded
            const unsigned r = memoryMode_ ? (chance(60) ? below(6) : 12 + below(3)) : below(15);
            list |= uint16_t(1u << r);
        } else {
            list |= uint16_t(1u << below(16));
        }
    }
    Operand op;
    const uint16_t allowed = toRegisters ? (kControlModes | mPost) : (kControlAlterable | mPre);
    if (!memoryOperand(op, allowed, size)) return;
    const int64_t total = int64_t(__builtin_popcount(list)) * size;
    if (op.base >= 0) {
        // memoryOperand stepped the base by one item; movem steps by them all
        if (op.mode == 3) stepped(op.base, total - size);
        if (op.mode == 4) stepped(op.base, -(total - size));
        if (!fits(op.base, -total, total, size)) return;
        if (toRegisters && op.mode == 3 && (list & (1u << op.base))) list &= uint16_t(~(1u << op.base));
    }
    if (op.mode == 4) { // the list is reversed for -(An)
        uint16_t reversed = 0;
        for (unsigned i = 0; i < 16; ++i)
            if (list & (1u << i)) reversed |= uint16_t(1u << (15 - i));
        list = reversed;
    }
    Instr &in = emit("movem", uint16_t(0x4880 | (toRegisters ? 0x400 : 0) | (size == L ? 0x40 : 0) | op.field()));
    in.words.push_back(list);
    append(in, op);
}

void Generator::movep() {
    if (!memoryMode_) return;
    const unsigned an = below(4);
    const int32_t d = between(-200, 200);
    if (!fits(8 + an, d, d + 7, B)) return;
    const unsigned opmode = 4 + below(4);
    const unsigned dn = opmode < 6 ? writableData() : readableData();
    emit("movep", uint16_t(dn << 9 | opmode << 6 | 8 | an)).words.push_back(uint16_t(d));
}

void Generator::decimal() {
    auto digits = [&] { return below(10) << 4 | below(10); };
    const unsigned kind = below(3); // abcd sbcd nbcd
    if (kind == 2) {
        Operand op;
        if (!operand(op, kDataAlterable, B, true)) return;
        preload(op, B, digits());
        setFlags();
        append(emit("nbcd", uint16_t(0x4800 | op.field())), op);
    } else if (!memoryMode_ || chance(50)) {
        const unsigned x = writableData(), y = writableData(); // both are loaded
        Operand dx, dy;
        dx.mode = 0, dx.reg = x, dy.mode = 0, dy.reg = y;
        preload(dy, B, digits());
        preload(dx, B, digits());
        setFlags();
        emit(kind ? "sbcd" : "abcd", uint16_t((kind ? 0x8100 : 0xC100) | x << 9 | y));
    } else {
        const unsigned x = below(4), y = below(4);
        if (!fits(8 + x, -2, -1, B) || !fits(8 + y, -2, -1, B)) return;
        Operand px, py;
        px.mode = 5, px.reg = x, px.ext = {0xFFFF}; // (-1,Ax)
        py.mode = 5, py.reg = y, py.ext = {uint16_t(x == y ? 0xFFFE : 0xFFFF)};
        preload(py, B, digits());
        preload(px, B, digits());
        stepped(8 + x, -1);
        stepped(8 + y, -1);
        setFlags();
        emit(kind ? "sbcd mem" : "abcd mem", uint16_t((kind ? 0x8108 : 0xC108) | x << 9 | y));
    }
    captureFlags(kFlagX | kFlagZ | kFlagC); // N and V are undefined
}

void Generator::compareSwap() {
    if (!memoryMode_) return;
    const Size size = anySize();
    if (chance(70)) { // cas
        Operand op;
        if (!memoryOperand(op, kMemoryAlterable, size)) return;
        if (size == B && op.base == 15 && (op.mode == 3 || op.mode == 4)) return; // Unicorn steps A7 by 1
        static constexpr uint16_t kSize[5] = {0, 0x0AC0, 0x0CC0, 0, 0x0EC0};
        Instr &in = emit("cas", uint16_t(kSize[size] | op.field()));
        in.words.push_back(uint16_t(readableData() << 6 | writableData()));
        append(in, op);
        return;
    }
    if (size == B) return; // cas2: word or long, addresses in A0-A3
    const unsigned a1 = below(4), a2 = below(4);
    if (!fits(8 + a1, 0, 0, size) || !fits(8 + a2, 0, 0, size)) return;
    Instr &in = emit("cas2", size == W ? 0x0CFC : 0x0EFC);
    const unsigned dc1 = writableData(), dc2 = writableData();
    in.words.push_back(uint16_t((8 + a1) << 12 | readableData() << 6 | dc1));
    in.words.push_back(uint16_t((8 + a2) << 12 | readableData() << 6 | (dc2 == dc1 ? (dc1 + 1) % 6 : dc2)));
    captureFlags(0x1F); // Unicorn 2.0.1 keeps CAS2's flags only until the next instruction that reads them
}

// CHK with a known register and bound: it traps (ending the body) or leaves N Z V C undefined.
void Generator::check() {
    const Size size = chance(50) ? W : L;
    const unsigned dn = writableData();
    Operand op;
    if (!operand(op, kDataModes & ~(mPcDisp | mPcIdx), size, false)) return;
    if (op.mode == 0) op.reg = writableData(); // the bound is loaded into it
    if (op.mode == 0 && op.reg == dn) return;
    const int32_t bound = between(-5, 100), v = chance(85) ? between(0, 100) : between(-100, 200);
    const bool traps = v < 0 || v > bound;
    if (traps && (op.mode == 3 || op.mode == 4)) return; // Unicorn leaves (An)+ and -(An) unstepped then
    if (op.isImmediate()) immediate(op, size, uint32_t(bound));
    else preload(op, size, uint32_t(bound));
    Operand reg;
    reg.mode = 0, reg.reg = dn;
    preload(reg, L, uint32_t(v));
    append(emit("chk", uint16_t((size == W ? 0x4180 : 0x4100) | dn << 9 | op.field())), op);
    if (traps) ended_ = true;
    else captureFlags(kFlagX);
}

// BSR or JSR to a subroutine after the epilogue that ends in RTS or RTD (Unicorn 2.0.1 takes RTR
// for an illegal instruction).
void Generator::subroutineCall() {
    if (!memoryMode_ || !fits(15, -16, 0, L)) return;
    const int k = int(subroutines_.size());
    std::vector<Instr> sub;
    const unsigned ending = chance(50) ? 0 : 2;
    if (ending == 2) body_.push_back(Instr{{uint16_t(0x4878), 0x0100}, "pea (256).w"}); // RTD #4 drops it
    stepped(15, -12);
    Instr &call = chance(50) ? emit("bsr", 0x6100) : emit("jsr (d16,pc)", 0x4EBA);
    call.words.push_back(0);
    call.fix = Instr::kWord, call.fixWord = 1, call.subroutine = k;
    sub.push_back(Instr{{uint16_t(0x5280 | writableData())}, "addq.l #1"});
    sub.push_back(Instr{{uint16_t(0x4A80 | readableData())}, "tst.l"});
    if (ending == 0) sub.push_back(Instr{{0x4E75}, "rts"});
    else sub.push_back(Instr{{0x4E74, 4}, "rtd #4"});
    subroutines_.push_back(sub);
}

// An exception that ends the body: both backends must report the same fault.
void Generator::faultEnding() {
    ended_ = true;
    switch (below(8)) {
    case 0: emit("illegal", 0x4AFC); return;
    case 1: emit("move to sr", uint16_t(0x46C0 | readableData())); return;
    case 2: emit("andi to sr", 0x027C).words.push_back(0x00FF); return;
    case 3: emit("move usp", uint16_t(0x4E68 | below(8))); return;
    case 4: emit("line a", uint16_t(0xA000 | below(0x1000))); return;
    case 5: emit("trap", uint16_t(0x4E40 | (chance(50) ? 0 : 12 + below(3)))); return;
    case 6:
        emit("read outside", uint16_t(0x2038 | writableData() << 9)).words.push_back(uint16_t(below(0x7FF0)));
        return;
    case 7: {
        Operand zero;
        immediate(zero, W, 0);
        append(emit("divide by zero", uint16_t((chance(50) ? 0x80C0 : 0x81C0) | writableData() << 9 | zero.field())),
               zero);
        return;
    }
    default: emit("stop", 0x4E72).words.push_back(0x2000); return;
    }
}

// One word of any value with random extension words: whatever the decoders make of it, the same.
// Control flow, traps and what Unicorn 2.0.1 cannot run (line F, BKPT, TRAPcc, TRAPV: it stops,
// hangs or calls them illegal) are left out; tests of their own cover them.
// The extension words pass the same filter: the decoders may take them for instructions.
void Generator::randomWords() {
    auto word = [&] {
        for (;;) {
            const uint16_t w = uint16_t(random_());
            if ((w & 0xF000) == 0xF000 || (w & 0xF000) == 0x6000) continue;
            if ((w & 0xFFF8) == 0x4848 || (w & 0xF0F8) == 0x50F8 || (w & 0xF0F8) == 0x50C8) continue;
            if ((w & 0xFF80) == 0x4E80 || (w & 0xFFF0) == 0x4E70 || (w & 0xFFF0) == 0x4E40) continue;
            if ((w & 0xFFC0) == 0x06C0) continue; // CALLM, RTM
            // what Unicorn 2.0.1 does not carry or gets wrong (tests of their own cover them):
            // PACK, UNPK, CHK2, CMP2, ASx and LSx on memory, CAS.B; and what leaves flags
            // undefined or that Unicorn keeps badly from one instruction to the next: decimal
            // arithmetic, CHK, divisions, ADDX, SUBX, NEGX, CAS2, bit tests, bit fields
            if ((w & 0xF1F0) == 0x8140 || (w & 0xF1F0) == 0x8180 || (w & 0xF9C0) == 0x00C0) continue;
            if ((w & 0xFCC0) == 0xE0C0 || (w & 0xFFC0) == 0x0AC0 || (w & 0xFDFF) == 0x0CFC) continue;
            if ((w & 0xB1F0) == 0x8100 || (w & 0xFFC0) == 0x4800 || (w & 0xF140) == 0x4100) continue;
            if ((w & 0xF0C0) == 0x80C0 || (w & 0xFF80) == 0x4C00 || (w & 0xB130) == 0x9100) continue;
            if ((w & 0xFF00) == 0x4000 || (w & 0xF100) == 0x0100 || (w & 0xFF00) == 0x0800) continue;
            if ((w & 0xF8C0) == 0xE8C0) continue;
            return w;
        }
    };
    // A word read as a full-format extension word is made one of the defined forms: what a
    // reserved form does is not the architecture's.
    auto extension = [&] {
        uint16_t w = word();
        if (w & 0x100) {
            w &= uint16_t(~8);
            if ((w & 0x30) == 0) w |= 0x10;
            if ((w & 0x40) && (w & 7) > 3) w &= uint16_t(~4);
            if (!(w & 0x40) && (w & 7) == 4) w |= 1;
        }
        return w;
    };
    Instr &in = emit("random", word());
    for (int i = 0; i < 5; ++i) in.words.push_back(extension());
    ended_ = true;
}

} // namespace cputest::generator
