// Decoding one instruction into an Op: the instruction words, the addressing modes each form
// accepts, and one decoder per instruction family (m68k_*.cpp). The table that picks the family
// by the opcode's bits is m68k_decode.cpp.
#ifndef HOST_EMUL_M68K_DECODE_H
#define HOST_EMUL_M68K_DECODE_H

#include "host/emul/interpreter/m68k_cpu.h"

namespace host::emul::m68k {

// The instruction words of one instruction, fetched in order.
class Decoder {
  public:
    explicit Decoder(uint32_t pc) : pc_(pc), next_(pc) {}

    uint16_t word();     // the next word; 0 past the arena (then failed() is true)
    uint32_t longWord(); // the next two words
    uint32_t pc() const { return pc_; }
    uint32_t next() const { return next_; } // the address of the next word
    bool failed() const { return failed_; }
    uint32_t failedAt() const { return failedAt_; }

  private:
    uint32_t pc_, next_;
    bool failed_ = false;
    uint32_t failedAt_ = 0;
};

// Addressing modes, one bit each, for the sets an instruction accepts.
enum : uint16_t {
    kModeDn = 1 << 0,
    kModeAn = 1 << 1,
    kModeInd = 1 << 2,
    kModePostInc = 1 << 3,
    kModePreDec = 1 << 4,
    kModeDisp = 1 << 5,
    kModeIndex = 1 << 6,
    kModeAbsW = 1 << 7,
    kModeAbsL = 1 << 8,
    kModePcDisp = 1 << 9,
    kModePcIndex = 1 << 10,
    kModeImm = 1 << 11,
};
inline constexpr uint16_t kAll = 0xFFF;
inline constexpr uint16_t kData = kAll & ~kModeAn;
inline constexpr uint16_t kMemory = kData & ~kModeDn;
inline constexpr uint16_t kControl = kModeInd | kModeDisp | kModeIndex | kModeAbsW | kModeAbsL | kModePcDisp |
                                     kModePcIndex;
inline constexpr uint16_t kAlterable = kAll & ~(kModePcDisp | kModePcIndex | kModeImm);
inline constexpr uint16_t kDataAlterable = kAlterable & ~kModeAn;
inline constexpr uint16_t kMemoryAlterable = kDataAlterable & ~kModeDn;
inline constexpr uint16_t kControlAlterable = kControl & ~(kModePcDisp | kModePcIndex);

// The mode bit of the 6-bit mode/register field; 0 for the codes that name no mode.
uint16_t modeBit(unsigned mode, unsigned reg);

// Reads the operand's extension words. False for a reserved full-format extension word.
bool decodeEa(Decoder &d, unsigned mode, unsigned reg, Size size, Ea &out);

// The usual form: the mode in bits 5-3, the register in bits 2-0, checked against `allowed`.
bool decodeEaField(Decoder &d, uint16_t opcode, uint16_t allowed, Size size, Ea &out);

// How far (An)+ and -(An) move An (`an`: 8-15) for an operand of `size`: a byte step on A7
// moves it by 2, so that the stack pointer stays even.
inline int32_t addressStep(Size size, unsigned an) { return size == kByte && an == 15 ? 2 : size; }

// Operand size from the common two-bit field (00 byte, 01 word, 10 long; 11 is not a size).
inline bool sizeField(unsigned bits, Size &out) {
    static constexpr Size kSizes[3] = {kByte, kWord, kLong};
    if (bits > 2) return false;
    out = kSizes[bits];
    return true;
}

// What a family decoder tells the block builder.
enum class Decoded : uint8_t {
    kNext,    // straight-line: the next instruction follows in the block
    kEnd,     // control leaves here: the block ends (branches, jumps, returns, exceptions)
    kIllegal, // not an instruction: the decoder makes it raise the illegal-instruction exception
};

using FamilyDecoder = Decoded (*)(Decoder &d, uint16_t opcode, Op &op);

// Decodes the instruction at d.pc() into op (run, length and operands). kIllegal: the words are
// no instruction, and op raises the illegal-instruction exception.
Decoded decodeInstruction(Decoder &d, Op &op);

// The families (one file each).
Decoded decodeMove(Decoder &, uint16_t, Op &);        // MOVE, MOVEA, MOVEQ, MOVE to/from CCR/SR
Decoded decodeImmediate(Decoder &, uint16_t, Op &);   // ORI ANDI SUBI ADDI EORI CMPI, to CCR/SR
Decoded decodeArith(Decoder &, uint16_t, Op &);       // ADD SUB CMP (and A, X, M forms), ADDQ SUBQ
Decoded decodeLogic(Decoder &, uint16_t, Op &);       // AND OR EOR NOT, EXG
Decoded decodeUnary(Decoder &, uint16_t, Op &);       // NEG NEGX CLR TST TAS EXT EXTB SWAP
Decoded decodeShift(Decoder &, uint16_t, Op &);       // ASx LSx ROx ROXx, register and memory
Decoded decodeBit(Decoder &, uint16_t, Op &);         // BTST BCHG BCLR BSET
Decoded decodeBitField(Decoder &, uint16_t, Op &);    // BFxxx
Decoded decodeMulDiv(Decoder &, uint16_t, Op &);      // MULU MULS DIVU DIVS, word and long
Decoded decodeBranch(Decoder &, uint16_t, Op &);      // Bcc BRA BSR DBcc Scc TRAPcc
Decoded decodeFlow(Decoder &, uint16_t, Op &);        // JMP JSR RTS RTD RTR LINK UNLK LEA PEA TRAP ...
Decoded decodeMovem(Decoder &, uint16_t, Op &);       // MOVEM, MOVEP
Decoded decodeBcd(Decoder &, uint16_t, Op &);         // ABCD SBCD NBCD PACK UNPK
Decoded decodeCompareSwap(Decoder &, uint16_t, Op &); // CAS CAS2 CHK CHK2 CMP2

} // namespace host::emul::m68k

#endif
