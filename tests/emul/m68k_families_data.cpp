// The generator's emitters for moves, arithmetic, logic, shifts, bit operations, bit fields, multiply and divide.
#include "m68k_generator.h"

#include <stdlib.h>

namespace cputest::generator {

// Both operands are picked before anything is emitted, so a failed pick returns with body_
// untouched and the family simply contributes nothing. The source must be picked first: its (An)+
// or -(An) step widens the register's range, and the destination is then checked against that
// wider range.
void Generator::move() {
    const Size size = anySize();
    Operand src, dst;
    if (!operand(src, size == B ? kDataModes : kAllModes, size, false)) return;
    if (!operand(dst, kDataAlterable, size, true)) return;
    // Indexed by the Size value itself (1, 2 or 4), so entries 0 and 3 are never read. MOVE has
    // its own size code: byte 1, word 3, long 2 in bits 12-13, unlike sizeCode().
    static constexpr uint16_t kSize[5] = {0, 0x1000, 0x3000, 0, 0x2000};
    // MOVE's destination field is reversed, register above mode. For (d16,A2), mode 5 and reg 2
    // give 2 << 9 | 5 << 6 = 0x540.
    const uint16_t destination = uint16_t((dst.reg << 9) | (dst.mode << 6));
    Instr &in = emit("move" + suffix(size), uint16_t(kSize[size] | destination | src.field()));
    // The source's extension words come before the destination's in the instruction stream. The
    // reference from emit() points into body_, so these appends must finish before another emit(),
    // which may reallocate the vector.
    append(in, src);
    append(in, dst);
}

void Generator::moveAddress() {
    const Size size = chance(50) ? W : L;
    Operand src;
    if (!operand(src, kAllModes, size, false)) return;
    // The base opcodes are MOVE's with destination mode 1. The target comes from
    // writableAddress(), which in memory mode gives only A4-A6, because a write to A0-A3 or A7
    // would make the ranges in lo_ and hi_ false.
    Instr &in = emit("movea" + suffix(size),
                     uint16_t((size == W ? 0x3040 : 0x2040) | writableAddress() << 9 | src.field()));
    append(in, src);
}

// The low byte is the whole immediate and the processor sign-extends it to a long: 0x80 loads
// 0xFFFFFF80.
void Generator::moveQuick() { emit("moveq", uint16_t(0x7000 | writableData() << 9 | below(256))); }

void Generator::ccrMoves() {
    Operand op;
    if (chance(50)) {
        if (!operand(op, kDataModes, W, false)) return;
        append(emit("move to ccr", uint16_t(0x44C0 | op.field())), op);
    } else {
        // From flags set as a whole: after MOVE from CCR, Unicorn (and qemu-m68k) recompute a
        // pending compare's flags wrongly for the next instruction that needs them all (Bcc,
        // Scc, DBcc on V, ADDX, ...); rows of cpu_cases_test.cpp show it.
        if (!operand(op, kDataAlterable, W, true)) return;
        // Emitted only once the operand is settled, so a failed pick leaves no stray flag load
        // behind.
        setFlags();
        append(emit("move from ccr", uint16_t(0x42C0 | op.field())), op);
    }
}

void Generator::immediateOp() {
    static constexpr unsigned kOps[] = {0, 1, 2, 3, 5, 6}; // ori andi subi addi eori cmpi
    const unsigned o = kOps[below(6)];
    const Size size = anySize();
    Operand imm, dst;
    immediate(imm, size, value());
    // CMPI only reads its destination, so it may take PC-relative modes and D6 or D7. The others
    // write, which limits them to alterable modes and to registers that may change.
    if (!operand(dst, o == 6 ? (kDataModes & ~mImm) : kDataAlterable, size, o != 6)) return;
    Instr &in = emit("immediate op", uint16_t(o << 9 | sizeCode(size) << 6 | dst.field()));
    // The immediate's words precede those of the destination address. For cmpi.w #5,(d16,A0) the
    // order is opcode, 0x0005, d16.
    append(in, imm);
    append(in, dst);
}

void Generator::ccrImmediate() {
    static constexpr uint16_t kOps[] = {0x003C, 0x023C, 0x0A3C};
    emit("to ccr", kOps[below(3)]).words.push_back(uint16_t(below(256)));
}

void Generator::arithmetic() {
    static constexpr uint16_t kLines[] = {0xD000, 0x9000, 0xB000}; // add sub cmp
    const uint16_t line = kLines[below(3)];
    const Size size = anySize();
    Operand op;
    if (line == 0xB000 || chance(50)) { // <ea>,Dn
        if (!operand(op, size == B ? kDataModes : kAllModes, size, false)) return;
        append(emit("add/sub/cmp to Dn", uint16_t(line | writableData() << 9 | sizeCode(size) << 6 | op.field())), op);
    } else {
        // Register modes must stay out here, since with these opmodes they encode ADDX and SUBX.
        // With no Dn to fall back on, operand() can fail.
        if (!operand(op, kMemoryAlterable, size, true)) return;
        // Opmodes 4 to 6 mean that Dn is the source. add.w D3,(A1) is 0xD000 | 3 << 9 | 5 << 6 |
        // 0x11 = 0xD751.
        append(emit("add/sub Dn to ea", uint16_t(line | readableData() << 9 | (4 + sizeCode(size)) << 6 | op.field())),
               op);
    }
}

void Generator::addressArithmetic() {
    static constexpr uint16_t kLines[] = {0xD0C0, 0x90C0, 0xB0C0}; // adda suba cmpa
    const uint16_t line = kLines[below(3)];
    const Size size = chance(50) ? W : L;
    Operand op;
    if (!operand(op, kAllModes, size, false)) return;
    // CMPA changes no register, so it may name any of the eight. ADDA and SUBA must leave the base
    // registers alone.
    const unsigned reg = line == 0xB0C0 ? below(8) : writableAddress();
    append(emit("adda/suba/cmpa", uint16_t(line | reg << 9 | (size == L ? 0x100 : 0) | op.field())), op);
}

void Generator::quick() {
    const Size size = anySize();
    Operand op;
    if (!operand(op, size == B ? kDataAlterable : kAlterableModes, size, true)) return;
    // The three-bit count holds 1 to 7 as they are, and 0 stands for 8. Byte size leaves out An,
    // which has no byte form.
    append(emit("addq/subq",
                uint16_t(0x5000 | below(8) << 9 | (chance(50) ? 0x100 : 0) | sizeCode(size) << 6 | op.field())),
           op);
}

// ADDX SUBX, with the flags set as a whole before and saved after: Unicorn 2.0.1 mixes the X, C
// and Z it keeps from one instruction to the next around them.
void Generator::extended() {
    const Size size = anySize();
    const uint16_t line = chance(50) ? 0xD100 : 0x9100; // addx subx
    if (!memoryMode_ || chance(50)) {
        setFlags();
        emit("addx/subx", uint16_t(line | writableData() << 9 | sizeCode(size) << 6 | readableData()));
        // 0x1F keeps all five flags, as each of them is defined after the instruction.
        captureFlags(0x1F);
        return;
    }
    const unsigned x = below(4), y = below(4);
    if (!fits(8 + x, -2 * size, -size, size) || !fits(8 + y, -2 * size, -size, size)) return;
    stepped(8 + x, -int64_t(size));
    stepped(8 + y, -int64_t(size));
    setFlags();
    emit("addx/subx mem", uint16_t(line | x << 9 | sizeCode(size) << 6 | 8 | y));
    captureFlags(0x1F);
}

void Generator::compareMemory() {
    if (!memoryMode_) return;
    const Size size = anySize();
    // Adding 1 to 3 modulo 4 can never give x again: x = 3 yields 0, 1 or 2.
    const unsigned x = below(4), y = (x + 1 + below(3)) % 4; // Unicorn's flags go stale after CMPM (An)+,(An)+
    // Both registers are checked before either is stepped, so a refusal leaves the recorded ranges
    // as they were.
    if (!fits(8 + x, 0, size, size) || !fits(8 + y, 0, size, size)) return;
    stepped(8 + x, size);
    stepped(8 + y, size);
    emit("cmpm", uint16_t(0xB108 | x << 9 | sizeCode(size) << 6 | y));
}

void Generator::logic() {
    const Size size = anySize();
    Operand op;
    switch (below(4)) {
    case 0: // and/or <ea>,Dn
        if (!operand(op, kDataModes, size, false)) return;
        append(emit("and/or to Dn",
                    uint16_t((chance(50) ? 0xC000 : 0x8000) | writableData() << 9 | sizeCode(size) << 6 | op.field())),
               op);
        return;
    case 1: // and/or Dn,<ea>
        // Memory only: in this direction the register modes encode other instructions, such as
        // ABCD, SBCD and EXG.
        if (!operand(op, kMemoryAlterable, size, true)) return;
        append(emit("and/or Dn to ea",
                    uint16_t((chance(50) ? 0xC100 : 0x8100) | readableData() << 9 | sizeCode(size) << 6 | op.field())),
               op);
        return;
    case 2: // eor Dn,<ea>
        // Dn is a valid destination for EOR, but An is not: mode 1 on these opcodes is CMPM.
        if (!operand(op, kDataAlterable, size, true)) return;
        append(emit("eor", uint16_t(0xB100 | readableData() << 9 | sizeCode(size) << 6 | op.field())), op);
        return;
    default: // not
        if (!operand(op, kDataAlterable, size, true)) return;
        append(emit("not", uint16_t(0x4600 | sizeCode(size) << 6 | op.field())), op);
        return;
    }
}

void Generator::unary() {
    const Size size = anySize();
    Operand op;
    switch (below(5)) {
    case 0:
    // Two of the five draws lead here, so this group comes up twice as often as each of the
    // others.
    case 1: { // negx clr neg
        static constexpr uint16_t kOps[] = {0x4000, 0x4200, 0x4400};
        if (!operand(op, kDataAlterable, size, true)) return;
        const uint16_t o = kOps[below(3)];
        if (o == 0x4000) setFlags(); // NEGX: as ADDX and SUBX
        append(emit("negx/clr/neg", uint16_t(o | sizeCode(size) << 6 | op.field())), op);
        if (o == 0x4000) captureFlags(0x1F);
        return;
    }
    case 2: // tst: any operand on the 68020
        if (!operand(op, size == B ? kDataModes : kAllModes, size, false)) return;
        append(emit("tst", uint16_t(0x4A00 | sizeCode(size) << 6 | op.field())), op);
        return;
    case 3: // tas
        // TAS has no size field and works on bytes only, so B is passed whatever size was drawn.
        if (!operand(op, kDataAlterable, B, true)) return;
        append(emit("tas", uint16_t(0x4AC0 | op.field())), op);
        return;
    default: registerOnly(); return;
    }
}

void Generator::registerOnly() {
    switch (below(6)) {
    case 0: emit("ext.w", uint16_t(0x4880 | writableData())); return;
    case 1: emit("ext.l", uint16_t(0x48C0 | writableData())); return;
    case 2: emit("extb.l", uint16_t(0x49C0 | writableData())); return;
    case 3: emit("swap", uint16_t(0x4840 | writableData())); return;
    case 4: emit("nop", 0x4E71); return;
    default: { // exg
        const unsigned form = below(3);
        // EXG writes both of its registers, so both must come from the writable sets. That keeps
        // D6, D7 and the base registers intact in memory mode.
        if (form == 0) emit("exg d,d", uint16_t(0xC140 | writableData() << 9 | writableData()));
        else if (form == 1) emit("exg a,a", uint16_t(0xC148 | writableAddress() << 9 | writableAddress()));
        else emit("exg d,a", uint16_t(0xC188 | writableData() << 9 | writableAddress()));
        return;
    }
    }
}

void Generator::shift() {
    const unsigned type = below(4); // as ls rox ro
    const bool left = chance(50);
    // Only types 2 and 3 get this far, so the opcodes are those of ROX and RO: type 2 to the left
    // is 0xE0C0 | 0x400 | 0x100 = 0xE5C0.
    if (chance(25) && type >= 2) { // memory, by one (Unicorn 2.0.1 gets ASx and LSx on memory wrong)
        Operand op;
        if (!operand(op, kMemoryAlterable, W, true) || !op.memory) return;
        append(emit("shift mem", uint16_t(0xE0C0 | type << 9 | (left ? 0x100 : 0) | op.field())), op);
        return;
    }
    const Size size = anySize();
    const bool byRegister = chance(40);
    // Bits 9-11 hold either the count, with 0 meaning 8, or the number of the register that holds
    // it, as bit 5 tells. lsl.w #8,D2 is 0xE000 | 0x100 | 0x40 | 1 << 3 | 2 = 0xE14A.
    emit("shift", uint16_t(0xE000 | (byRegister ? readableData() : below(8)) << 9 | (left ? 0x100 : 0) |
                           sizeCode(size) << 6 | (byRegister ? 0x20 : 0) | type << 3 | writableData()));
}

void Generator::bitOp() {
    const unsigned o = below(4); // btst bchg bclr bset
    const bool dynamic = chance(50);
    // BTST writes nothing and so also takes PC-relative operands. An immediate operand is legal
    // only when the bit number comes from a register.
    uint16_t allowed = o == 0 ? (dynamic ? kDataModes : kDataModes & ~mImm) : kDataAlterable;
    Operand op;
    if (!operand(op, allowed, B, o != 0)) return; // a byte in memory, a long in a register
    setFlags();
    if (dynamic) {
        append(emit("bit dyn", uint16_t(0x0100 | readableData() << 9 | o << 6 | op.field())), op);
    } else {
        Instr &in = emit("bit #", uint16_t(0x0800 | o << 6 | op.field()));
        // The bit number goes before the address's extension words. It may exceed the operand, as
        // the processor reduces it modulo 32 for a register and modulo 8 for memory: 200 tests bit
        // 8 or bit 0.
        in.words.push_back(uint16_t(below(256)));
        append(in, op);
    }
}

void Generator::bitField() {
    const unsigned o = below(8); // tst extu chg exts clr ffo set ins
    const bool writes = o == 2 || o == 4 || o == 6 || o == 7;
    Operand op;
    if (chance(40)) op.mode = 0, op.reg = writes ? writableData() : readableData();
    else if (!memoryOperand(op, writes ? kControlAlterable : kControlModes, L)) return;
    // Only EXTU, EXTS, FFO and INS name a second data register. The first three write it, so it
    // must be a writable one; for the rest the bits stay zero.
    uint16_t ext = uint16_t(o == 1 || o == 3 || o == 5 || o == 7 ? writableData() << 12 : 0);
    // BFFFO of a data register with the offset in a register: Unicorn adds the offset modulo 32
    // to the result (a test of its own keeps the documented rule)
    // a field in memory with the offset in a register: only the small index registers keep it in reach
    const bool offsetInRegister = chance(40) && !(o == 5 && op.mode == 0) && (op.mode == 0 || memoryMode_);
    if (offsetInRegister) {
        // D6 and D7 start between -64 and 64, and a register offset counts signed bits, so the
        // field starts at most 8 bytes from the operand. Another register could reach gigabits
        // away.
        const unsigned r = op.mode == 0 ? readableData() : 6 + below(2);
        ext |= uint16_t(0x800 | r << 6);
    } else {
        ext |= uint16_t(below(32) << 6);
    }
    if (chance(40)) ext |= uint16_t(0x20 | readableData());
    else ext |= uint16_t(below(32));
    // memoryOperand() vouched only for a long at the address itself. The field may begin some
    // bytes below or above it, and 32 bits that start inside a byte touch five bytes. Absolute
    // operands have base -1 and skip this check.
    if (op.memory && !op.pcRelative && op.base >= 0 && !fits(op.base, -600, 600, L)) return;
    Instr &in = emit("bitfield", uint16_t(0xE8C0 | o << 8 | op.field()));
    in.words.push_back(ext);
    append(in, op);
}

void Generator::multiply() {
    Operand op;
    if (chance(40)) { // mulu.w muls.w
        if (!operand(op, kDataModes, W, false)) return;
        append(emit("mul.w", uint16_t((chance(50) ? 0xC1C0 : 0xC0C0) | writableData() << 9 | op.field())), op);
        return;
    }
    if (!operand(op, kDataModes, L, false)) return;
    const unsigned dl = writableData();
    unsigned dh = writableData();
    const bool wide = chance(50);
    // The modulus keeps the replacement writable: in memory mode dl = 5 gives dh = 0, never the
    // index register D6.
    if (wide && dh == dl) dh = (dl + 1) % (memoryMode_ ? 6 : 8); // the same register is undefined
    Instr &in = emit("mul.l", 0x4C00 | uint16_t(op.field()));
    // The extension word comes straight after the opcode, before the address's own words. 0x800
    // selects signed and 0x400 the 64-bit product, whose high half goes to dh.
    in.words.push_back(uint16_t(dl << 12 | (chance(50) ? 0x800 : 0) | (wide ? 0x400 : 0) | dh));
    append(in, op);
}

// Loads the divisor and the dividend with known values, then repeats the division here to learn
// whether the quotient fits. All of it lands in one group, so a branch can't enter between the
// preloads and the divide.
void Generator::divide() {
    const bool isSigned = chance(50);
    Operand op;
    if (chance(40)) { // divu.w divs.w: preloaded, so overflow is known
        // PC-relative operands are left out because preload() has to store the divisor where the
        // instruction will read it.
        if (!operand(op, kDataModes & ~(mPcDisp | mPcIdx), W, false)) return;
        // operand() was asked for a readable register and may have given D6 or D7, on which
        // preload() aborts in memory mode.
        if (op.mode == 0) op.reg = writableData(); // the divisor is loaded into it
        const unsigned dn = writableData();
        uint32_t divisor = value() & 0xFFFF;
        if (divisor == 0) divisor = 1 + below(100);
        if (op.isImmediate()) immediate(op, W, divisor);
        else if (op.mode == 0 && op.reg == dn) return;
        else preload(op, W, divisor);
        uint32_t dividend = value();
        if (isSigned && dividend == 0x80000000u && divisor == 0xFFFF) dividend = 0x7FFFFFFF; // Unicorn: SIGFPE
        Operand dest;
        dest.mode = 0, dest.reg = dn;
        preload(dest, L, dividend);
        append(emit("div.w", uint16_t((isSigned ? 0x81C0 : 0x80C0) | dn << 9 | op.field())), op);
        bool overflow;
        if (isSigned) {
            // The low 16 bits of the divisor are read as signed, so 0xFFFF divides by -1. A
            // dividend of 0x10000 over 1 gives 65536, above 32767, and counts as overflow.
            const int64_t q = int64_t(int32_t(dividend)) / int16_t(divisor);
            overflow = q < -32768 || q > 32767;
        } else {
            overflow = dividend / divisor > 0xFFFF;
        }
        if (overflow) captureFlags(kFlagX | kFlagV | kFlagC); // N and Z are undefined then
        return;
    }
    if (!operand(op, kDataModes & ~(mPcDisp | mPcIdx), L, false)) return;
    if (op.mode == 0) op.reg = writableData();
    const unsigned dq = writableData();
    unsigned dr = writableData();
    const bool wide = chance(40);
    if (wide && dr == dq) dr = (dq + 1) % (memoryMode_ ? 6 : 8);
    // The preloads of dq and dr come after the divisor's and would overwrite it in a shared
    // register.
    if ((op.mode == 0 && (op.reg == dq || op.reg == dr))) return;
    uint32_t divisor = chance(50) ? value() : uint32_t(between(-1000, 1000));
    if (divisor == 0) divisor = 3;
    if (op.isImmediate()) immediate(op, L, divisor);
    else preload(op, L, divisor);
    uint32_t low = value();
    // A high half near zero gives a mix of quotients that fit and that overflow; a fully random
    // one would nearly always overflow.
    const uint32_t high = wide ? (chance(50) ? uint32_t(between(-3, 3)) : value()) : 0;
    if (isSigned && !wide && low == 0x80000000u && divisor == 0xFFFFFFFFu) low = 0x7FFFFFFF; // Unicorn: SIGFPE
    Operand q, r;
    q.mode = 0, q.reg = dq;
    r.mode = 0, r.reg = dr;
    preload(q, L, low);
    // Without the 64-bit dividend, dr is only an output for the remainder and needs no value.
    if (wide) preload(r, L, high);
    Instr &in = emit("div.l", 0x4C40 | uint16_t(op.field()));
    in.words.push_back(uint16_t(dq << 12 | (isSigned ? 0x800 : 0) | (wide ? 0x400 : 0) | dr));
    append(in, op);
    bool overflow;
    if (isSigned) {
        // 128 bits are needed because a 64-bit dividend of -2^63 over -1 gives 2^63, which int64_t
        // can't hold.
        const __int128 dividend = wide ? __int128(int64_t(uint64_t(high) << 32 | low)) : __int128(int32_t(low));
        const __int128 quotient = dividend / int32_t(divisor);
        overflow = quotient < INT32_MIN || quotient > INT32_MAX;
    } else {
        const uint64_t dividend = wide ? uint64_t(high) << 32 | low : low;
        // With high = 3, low = 0 and divisor 2 the quotient is 0x180000000, which needs 33 bits
        // and so overflows.
        overflow = dividend / divisor > 0xFFFFFFFFu;
    }
    if (overflow) captureFlags(kFlagX | kFlagV | kFlagC);
}

} // namespace cputest::generator
