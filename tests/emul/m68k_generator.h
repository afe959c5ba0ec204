// The sequence generator's inside, shared by its files: m68k_sequences.cpp (operands, layout),
// m68k_families_data.cpp (moves, arithmetic, logic, shifts, bits) and m68k_families_control.cpp
// (branches, calls, frames, MOVEM, decimal, compare-and-swap, faults, words of any value).
#ifndef TESTS_EMUL_M68K_GENERATOR_H
#define TESTS_EMUL_M68K_GENERATOR_H

#include "m68k_sequences.h"

#include <random>
#include <string>
#include <vector>

namespace cputest::generator {

enum Size : unsigned { B = 1, W = 2, L = 4 };

// Mode bits of the 6-bit operand field (as the architecture's tables name them).
enum : uint16_t {
    mDn = 1 << 0,
    mAn = 1 << 1,
    mInd = 1 << 2,
    mPost = 1 << 3,
    mPre = 1 << 4,
    mDisp = 1 << 5,
    mIdx = 1 << 6,
    mAbsW = 1 << 7,
    mAbsL = 1 << 8,
    mPcDisp = 1 << 9,
    mPcIdx = 1 << 10,
    mImm = 1 << 11,
};
constexpr uint16_t kAllModes = 0xFFF;
constexpr uint16_t kDataModes = kAllModes & ~mAn;
constexpr uint16_t kAlterableModes = kAllModes & ~(mPcDisp | mPcIdx | mImm);
constexpr uint16_t kDataAlterable = kAlterableModes & ~mAn;
constexpr uint16_t kMemoryAlterable = kDataAlterable & ~mDn;
constexpr uint16_t kControlModes = mInd | mDisp | mIdx | mAbsW | mAbsL | mPcDisp | mPcIdx;
constexpr uint16_t kControlAlterable = kControlModes & ~(mPcDisp | mPcIdx);

constexpr unsigned kFlagX = 16, kFlagN = 8, kFlagZ = 4, kFlagV = 2, kFlagC = 1;

struct Operand {
    unsigned mode = 0, reg = 0;
    std::vector<uint16_t> ext;
    int base = -1;    // the base register (8-15) of a register-relative memory operand
    int32_t disp = 0; // its displacement, for the non-stepping twin used by preloads
    bool memory = false;
    bool pcRelative = false;
    unsigned field() const { return mode << 3 | reg; }
    bool isImmediate() const { return mode == 7 && reg == 4; }
};

struct Instr {
    std::vector<uint16_t> words;
    std::string name;
    bool groupStart = true; // false: a branch must not land here (the middle of a preload, op, capture)
    int target = -1;        // a body index (the epilogue is body.size()) to branch to
    int subroutine = -1;    // or a subroutine
    enum Fix { kNone, kByte, kWord, kLong } fix = kNone;
    unsigned fixWord = 0; // the word that holds the displacement (kByte: the opcode's low byte)
};

class Generator {
  public:
    Generator(const Layout &layout, uint64_t seed) : layout_(layout), random_(seed) {}
    Sequence make(int cut);

  private:
    // ---- random values
    unsigned below(unsigned n) { return unsigned(random_() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(random_() % uint64_t(int64_t(hi) - lo + 1)); }
    uint32_t value() { // values near the edges of each size, and anything
        static constexpr uint32_t kEdges[] = {0,          1,          2,          0x7F,    0x80,
                                              0xFF,       0x7FFF,     0x8000,     0xFFFF,  0x7FFFFFFF,
                                              0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x10000, 0x100};
        switch (below(4)) {
        case 0: return kEdges[below(sizeof kEdges / sizeof kEdges[0])];
        case 1: return uint32_t(between(-16, 16));
        default: return uint32_t(random_());
        }
    }
    Size anySize() { return Size(1u << below(3)); }
    static unsigned sizeCode(Size s) { return s == B ? 0 : s == W ? 1 : 2; }
    static uint32_t mask(Size s) { return s == L ? 0xFFFFFFFF : (1u << (8 * s)) - 1; }
    std::string suffix(Size s) { return s == B ? ".b" : s == W ? ".w" : ".l"; }

    // ---- registers
    unsigned writableData() { return memoryMode_ ? below(6) : below(8); }
    unsigned readableData() { return below(8); }
    unsigned writableAddress() { return memoryMode_ ? 4 + below(3) : below(7); }
    unsigned baseRegister() { return chance(15) ? 7 : below(4); } // an address register 0-7

    // ---- operands
    bool operand(Operand &op, uint16_t allowed, Size size, bool write);
    bool memoryOperand(Operand &op, uint16_t allowed, Size size);
    bool fits(int base, int64_t lo, int64_t hi, Size size) const;
    void stepped(int base, int64_t step);
    void fullFormat(Operand &op, bool pc);
    void immediate(Operand &op, Size size, uint32_t v);

    // ---- emitting
    Instr &emit(std::string name, uint16_t opcode) {
        body_.push_back(Instr{{opcode}, std::move(name)});
        body_.back().groupStart = !grouped_ || body_.size() == groupFirst_ + 1;
        return body_.back();
    }
    // Instructions emitted between the two form one group: branches go to its start or past it.
    void beginGroup() { grouped_ = true, groupFirst_ = body_.size(); }
    void endGroup() { grouped_ = false; }
    // move.w #random,ccr: every flag set as a whole (Unicorn 2.0.1 loses track of flags that an
    // instruction changes only in part: bit tests, decimal arithmetic).
    void setFlags() { emit("move to ccr", 0x44FC).words.push_back(uint16_t(below(32))); }
    static void append(Instr &in, const Operand &op) { in.words.insert(in.words.end(), op.ext.begin(), op.ext.end()); }
    void captureFlags(unsigned defined);
    void preload(const Operand &op, Size size, uint32_t v);
    Operand stillTwin(const Operand &op, Size size);

    // ---- families
    void move();
    void moveAddress();
    void moveQuick();
    void ccrMoves();
    void immediateOp();
    void ccrImmediate();
    void arithmetic();
    void addressArithmetic();
    void quick();
    void extended();
    void compareMemory();
    void logic();
    void unary();
    void registerOnly();
    void shift();
    void bitOp();
    void bitField();
    void multiply();
    void divide();
    void branch();
    void decrementAndBranch();
    void setOn();
    void jump();
    void loadAddress();
    void frame();
    void movem();
    void movep();
    void decimal();
    void compareSwap();
    void check();
    void subroutineCall();
    void faultEnding();
    void randomWords();

    bool layout(Sequence &s);

    const Layout &layout_;
    std::mt19937_64 random_;
    bool memoryMode_ = true;
    bool ended_ = false; // a fault ends the body
    bool grouped_ = false;
    size_t groupFirst_ = 0;
    int64_t lo_[16] = {}, hi_[16] = {}; // base registers' reach, relative to the scratch block
    std::vector<Instr> body_;
    std::vector<std::vector<Instr>> subroutines_;
    uint32_t regs_[16] = {};
};

} // namespace cputest::generator

#endif
