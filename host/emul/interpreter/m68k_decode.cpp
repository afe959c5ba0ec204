// The decode table: which family an opcode belongs to, first match wins; then the operand
// decoding that every family shares.
#include "host/emul/interpreter/m68k_decode.h"

#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_ea.h"

namespace host::emul::m68k {
namespace {

Op *fetchOutside(Cpu &c, Op *op) { accessFault(c, op->target, kWord, Access::kFetch); }

Decoded decodePrivileged(Decoder &, uint16_t, Op &op) {
    op.run = raiseHandler<kPrivilege>;
    return Decoded::kEnd;
}
// MOVES: privileged, to or from a memory operand only.
Decoded decodeMoves(Decoder &d, uint16_t opcode, Op &op) {
    d.word();
    Ea ea;
    if (!decodeEaField(d, opcode, kMemoryAlterable, kLong, ea)) return Decoded::kIllegal;
    return decodePrivileged(d, opcode, op);
}

// ILLEGAL, and CALLM/RTM: the 68020's module calls, which no compiler makes, are not carried.
Decoded decodeIllegal(Decoder &, uint16_t, Op &) { return Decoded::kIllegal; }
Decoded decodeLineA(Decoder &, uint16_t, Op &op) {
    op.run = raiseHandler<kLineA>;
    return Decoded::kEnd;
}
// Line F: coprocessor (FPU, MMU) instructions; there is no coprocessor.
Decoded decodeLineF(Decoder &, uint16_t, Op &op) {
    op.run = raiseHandler<kLineF>;
    return Decoded::kEnd;
}

struct Row {
    uint16_t mask, match;
    FamilyDecoder decode;
};

// Most specific patterns first.
constexpr Row kRows[] = {
    // line 0: immediates, bits, MOVEP, CAS, CHK2/CMP2
    {0xFFBF, 0x003C, decodeImmediate},   // ORI to CCR / SR
    {0xFFBF, 0x023C, decodeImmediate},   // ANDI to CCR / SR
    {0xFFBF, 0x0A3C, decodeImmediate},   // EORI to CCR / SR
    {0xFDFF, 0x0CFC, decodeCompareSwap}, // CAS2
    {0xFFC0, 0x06C0, decodeIllegal},     // CALLM, RTM
    {0xFFC0, 0x08C0, decodeBit},         // BSET #
    {0xF9C0, 0x08C0, decodeCompareSwap}, // CAS
    {0xF9C0, 0x00C0, decodeCompareSwap}, // CHK2, CMP2
    {0xFF00, 0x0E00, decodeMoves},
    {0xF138, 0x0108, decodeMovem},     // MOVEP
    {0xF100, 0x0100, decodeBit},       // BTST BCHG BCLR BSET Dn
    {0xFF00, 0x0800, decodeBit},       // BTST BCHG BCLR BSET #
    {0xF100, 0x0000, decodeImmediate}, // ORI ANDI SUBI ADDI EORI CMPI
    // lines 1-3
    {0xF000, 0x1000, decodeMove},
    {0xF000, 0x2000, decodeMove},
    {0xF000, 0x3000, decodeMove},
    // line 4
    {0xFFFF, 0x4AFC, decodeIllegal},
    {0xFFC0, 0x40C0, decodeMove},        // MOVE from SR
    {0xFFC0, 0x42C0, decodeMove},        // MOVE from CCR
    {0xFFC0, 0x44C0, decodeMove},        // MOVE to CCR
    {0xFFC0, 0x46C0, decodeMove},        // MOVE to SR
    {0xFF00, 0x4000, decodeUnary},       // NEGX
    {0xFF00, 0x4200, decodeUnary},       // CLR
    {0xFF00, 0x4400, decodeUnary},       // NEG
    {0xFF00, 0x4600, decodeLogic},       // NOT
    {0xFFF8, 0x4808, decodeFlow},        // LINK.L
    {0xFFC0, 0x4800, decodeBcd},         // NBCD
    {0xFFF8, 0x4840, decodeUnary},       // SWAP
    {0xFFF8, 0x4848, decodeFlow},        // BKPT
    {0xFFC0, 0x4840, decodeFlow},        // PEA
    {0xFFF8, 0x4880, decodeUnary},       // EXT.W
    {0xFFF8, 0x48C0, decodeUnary},       // EXT.L
    {0xFFF8, 0x49C0, decodeUnary},       // EXTB.L
    {0xFB80, 0x4880, decodeMovem},       // MOVEM
    {0xFFC0, 0x4AC0, decodeUnary},       // TAS
    {0xFF00, 0x4A00, decodeUnary},       // TST
    {0xFF80, 0x4C00, decodeMulDiv},      // MULU.L MULS.L DIVU.L DIVS.L
    {0xFFF0, 0x4E40, decodeFlow},        // TRAP
    {0xFFF8, 0x4E50, decodeFlow},        // LINK.W
    {0xFFF8, 0x4E58, decodeFlow},        // UNLK
    {0xFFF0, 0x4E60, decodePrivileged},  // MOVE USP
    {0xFFFF, 0x4E70, decodePrivileged},  // RESET
    {0xFFFE, 0x4E72, decodePrivileged},  // STOP, RTE
    {0xFFFE, 0x4E7A, decodePrivileged},  // MOVEC
    {0xFFF8, 0x4E70, decodeFlow},        // NOP RTD RTS TRAPV RTR
    {0xFF80, 0x4E80, decodeFlow},        // JSR JMP
    {0xF1C0, 0x41C0, decodeFlow},        // LEA
    {0xF140, 0x4100, decodeCompareSwap}, // CHK
    // line 5
    {0xF0F8, 0x50C8, decodeBranch}, // DBcc
    {0xF0F8, 0x50F8, decodeBranch}, // TRAPcc
    {0xF0C0, 0x50C0, decodeBranch}, // Scc
    {0xF000, 0x5000, decodeArith},  // ADDQ SUBQ
    // lines 6, 7
    {0xF000, 0x6000, decodeBranch},
    {0xF100, 0x7000, decodeMove}, // MOVEQ
    // line 8
    {0xF1F0, 0x8100, decodeBcd},    // SBCD
    {0xF1F0, 0x8140, decodeBcd},    // PACK
    {0xF1F0, 0x8180, decodeBcd},    // UNPK
    {0xF0C0, 0x80C0, decodeMulDiv}, // DIVU.W DIVS.W
    {0xF000, 0x8000, decodeLogic},  // OR
    // line 9
    {0xF0C0, 0x90C0, decodeArith}, // SUBA
    {0xF130, 0x9100, decodeArith}, // SUBX
    {0xF000, 0x9000, decodeArith}, // SUB
    {0xF000, 0xA000, decodeLineA},
    // line B
    {0xF0C0, 0xB0C0, decodeArith}, // CMPA
    {0xF138, 0xB108, decodeArith}, // CMPM
    {0xF100, 0xB100, decodeLogic}, // EOR
    {0xF100, 0xB000, decodeArith}, // CMP
    // line C
    {0xF1F0, 0xC100, decodeBcd},    // ABCD
    {0xF1F8, 0xC140, decodeLogic},  // EXG Dx,Dy
    {0xF1F8, 0xC148, decodeLogic},  // EXG Ax,Ay
    {0xF1F8, 0xC188, decodeLogic},  // EXG Dx,Ay
    {0xF0C0, 0xC0C0, decodeMulDiv}, // MULU.W MULS.W
    {0xF000, 0xC000, decodeLogic},  // AND
    // line D
    {0xF0C0, 0xD0C0, decodeArith}, // ADDA
    {0xF130, 0xD100, decodeArith}, // ADDX
    {0xF000, 0xD000, decodeArith}, // ADD
    // line E
    {0xF8C0, 0xE8C0, decodeBitField},
    {0xF000, 0xE000, decodeShift},
    {0xF000, 0xF000, decodeLineF},
};

} // namespace

uint16_t Decoder::word() {
    const uint32_t at = next_;
    next_ += 2;
    if (!arena::contains(at, 2)) {
        if (!failed_) failedAt_ = at;
        failed_ = true;
        return 0;
    }
    const uint8_t *p = hostPointer(at);
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t Decoder::longWord() {
    uint32_t high = word();
    return high << 16 | word();
}

uint16_t modeBit(unsigned mode, unsigned reg) {
    if (mode < 7) return uint16_t(1u << mode);
    if (reg <= 4) return uint16_t(1u << (7 + reg));
    return 0;
}

namespace {

// The brief and the full extension word of the indexed modes; `base` is the address register,
// or kZeroRegister with `pc` the extension word's address for the PC-relative forms.
bool decodeIndexed(Decoder &d, uint8_t base, bool pcRelative, Ea &out) {
    const uint32_t extensionAt = d.next();
    const uint16_t ext = d.word();
    out.reg = pcRelative ? kZeroRegister : base;
    out.index = uint8_t((ext >> 12) & 15); // D0-D7 then A0-A7: the register set's numbering
    out.flags = uint8_t(((ext >> 11) & 1 ? kIndexLong : 0) | ((ext >> 9) & 3) << kScaleShift);
    int32_t pcBase = pcRelative ? int32_t(extensionAt) : 0;
    if (!(ext & 0x100)) { // brief format
        out.kind = kIndex;
        out.disp = pcBase + int8_t(ext & 0xFF);
        return true;
    }
    // Full format: BS, IS, BD size, I/IS. Bit 3 and BD size 0 are reserved.
    const bool baseSuppressed = ext & 0x80, indexSuppressed = ext & 0x40;
    const unsigned bdSize = (ext >> 4) & 3, iis = ext & 7;
    if ((ext & 8) || bdSize == 0) return false;
    if (indexSuppressed && iis > 3) return false;
    if (!indexSuppressed && iis == 4) return false;
    int32_t bd = bdSize == 2 ? int16_t(d.word()) : bdSize == 3 ? int32_t(d.longWord()) : 0;
    if (baseSuppressed) {
        out.reg = kZeroRegister;
        pcBase = 0;
    }
    if (indexSuppressed) {
        out.index = kZeroRegister;
        out.flags = kIndexLong;
    }
    out.disp = pcBase + bd;
    if (iis == 0) {
        out.kind = kIndex;
        return true;
    }
    const unsigned odSize = iis & 3;
    out.outer = odSize == 2 ? int16_t(d.word()) : odSize == 3 ? int32_t(d.longWord()) : 0;
    out.kind = kFull;
    out.flags |= kIndirect | (iis > 4 ? kPostIndexed : 0);
    return true;
}

} // namespace

bool decodeEa(Decoder &d, unsigned mode, unsigned reg, Size size, Ea &out) {
    out = Ea{};
    const uint8_t an = uint8_t(8 + reg);
    switch (mode) {
    case 0: out.kind = kDn, out.reg = uint8_t(reg); return true;
    case 1: out.kind = kAn, out.reg = an; return true;
    case 2: out.kind = kInd, out.reg = an; return true;
    case 3:
    case 4:
        out.kind = mode == 3 ? kPostInc : kPreDec;
        out.reg = an;
        out.disp = addressStep(size, an);
        return true;
    case 5: out.kind = kDisp, out.reg = an, out.disp = int16_t(d.word()); return true;
    case 6: return decodeIndexed(d, an, false, out);
    default: break;
    }
    switch (reg) {
    case 0: out.kind = kAbs, out.disp = int16_t(d.word()); return true;
    case 1: out.kind = kAbs, out.disp = int32_t(d.longWord()); return true;
    case 2: {
        const uint32_t extensionAt = d.next();
        out.kind = kAbs;
        out.disp = int32_t(extensionAt + uint32_t(int16_t(d.word())));
        return true;
    }
    case 3: return decodeIndexed(d, kZeroRegister, true, out);
    case 4:
        out.kind = kImm;
        if (size == kLong) out.disp = int32_t(d.longWord());
        else if (size == kWord) out.disp = d.word();
        else out.disp = d.word() & 0xFF;
        return true;
    default: return false;
    }
}

bool decodeEaField(Decoder &d, uint16_t opcode, uint16_t allowed, Size size, Ea &out) {
    const unsigned mode = (opcode >> 3) & 7, reg = opcode & 7;
    if (!(modeBit(mode, reg) & allowed)) return false;
    return decodeEa(d, mode, reg, size, out);
}

Decoded decodeInstruction(Decoder &d, Op &op) {
    op = Op{};
    op.pc = d.pc();
    const uint16_t opcode = d.word();
    Decoded result = Decoded::kIllegal;
    for (const Row &row : kRows)
        if ((opcode & row.mask) == row.match) {
            result = row.decode(d, opcode, op);
            break;
        }
    if (d.failed()) { // some of its words lie past the arena's end
        op.run = fetchOutside;
        op.target = d.failedAt();
        result = Decoded::kEnd;
    } else if (result == Decoded::kIllegal) {
        op.run = raiseHandler<kIllegal>;
    }
    op.length = uint8_t(d.next() - d.pc());
    return result;
}

} // namespace host::emul::m68k
