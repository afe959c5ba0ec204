// The generator, bottom-up: random values, operands (the addressing modes and their extension
// words), one emitter per instruction family, then the layout that resolves branches.
#include "m68k_sequences.h"

#include "host/emul/low_memory.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <random>

namespace cputest {
namespace {

enum Size : unsigned { B = 1, W = 2, L = 4 };

// Mode bits of the 6-bit operand field (as the architecture's tables name them).
enum : uint16_t {
    mDn = 1 << 0, mAn = 1 << 1, mInd = 1 << 2, mPost = 1 << 3, mPre = 1 << 4, mDisp = 1 << 5, mIdx = 1 << 6,
    mAbsW = 1 << 7, mAbsL = 1 << 8, mPcDisp = 1 << 9, mPcIdx = 1 << 10, mImm = 1 << 11,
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
    int base = -1;       // the base register (8-15) of a register-relative memory operand
    int32_t disp = 0;    // its displacement, for the non-stepping twin used by preloads
    bool memory = false;
    bool pcRelative = false;
    unsigned field() const { return mode << 3 | reg; }
    bool isImmediate() const { return mode == 7 && reg == 4; }
};

struct Instr {
    std::vector<uint16_t> words;
    std::string name;
    bool groupStart = true; // false: a branch must not land here (the middle of a preload, op, capture)
    int target = -1;     // a body index (the epilogue is body.size()) to branch to
    int subroutine = -1; // or a subroutine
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
        static constexpr uint32_t kEdges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF,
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

// ---- operands

bool Generator::fits(int base, int64_t lo, int64_t hi, Size size) const {
    const int64_t first = lo_[base] + lo, last = hi_[base] + hi + size;
    return first >= Layout::kPointerZone && last <= Layout::kScratchSize;
}

void Generator::stepped(int base, int64_t step) {
    if (step > 0) hi_[base] += step;
    else lo_[base] += step;
}

void Generator::immediate(Operand &op, Size size, uint32_t v) {
    op.mode = 7, op.reg = 4;
    if (size == L) op.ext = {uint16_t(v >> 16), uint16_t(v)};
    else op.ext = {uint16_t(v & mask(size))};
}

// The full extension format: no memory indirection from a base register (or the PC), or
// indirection through the pointer zone with the base suppressed.
void Generator::fullFormat(Operand &op, bool pc) {
    const unsigned index = 6 + below(2); // D6 or D7
    const bool indexSuppressed = !memoryMode_ || chance(30);
    uint16_t ext = uint16_t(0x100 | index << 12 | (chance(50) ? 0x800 : 0) | below(4) << 9);
    if (indexSuppressed) ext |= 0x40;
    const bool indirect = memoryMode_ && !pc && chance(50);
    if (!indirect) {
        const unsigned bdSize = 1 + below(3); // null, word, long
        ext |= uint16_t(bdSize << 4);
        const int32_t bd = between(-200, 200);
        op.ext = {ext};
        if (bdSize == 2) op.ext.push_back(uint16_t(bd));
        if (bdSize == 3) op.ext.push_back(uint16_t(uint32_t(bd) >> 16)), op.ext.push_back(uint16_t(bd));
        return;
    }
    // [bd] with bd a pointer slot: pre-indexed (index suppressed) or post-indexed
    ext |= 0x80 | 3 << 4; // BS, long bd
    const bool post = !indexSuppressed;
    const unsigned odSize = 1 + below(3);
    ext |= uint16_t(post ? 4 + odSize : odSize);
    const uint32_t slot = layout_.scratch() + 4 * below(Layout::kPointerZone / 4);
    op.ext = {ext, uint16_t(slot >> 16), uint16_t(slot)};
    const int32_t od = between(-200, 200);
    if (odSize == 2) op.ext.push_back(uint16_t(od));
    if (odSize == 3) op.ext.push_back(uint16_t(uint32_t(od) >> 16)), op.ext.push_back(uint16_t(od));
}

bool Generator::memoryOperand(Operand &op, uint16_t allowed, Size size) {
    static constexpr uint16_t kKinds[] = {mInd, mPost, mPre, mDisp, mIdx, mAbsL, mPcDisp, mPcIdx};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint16_t kind = kKinds[below(sizeof kKinds / sizeof kKinds[0])];
        if (!(allowed & kind)) continue;
        op = Operand{};
        op.memory = true;
        if (kind == mAbsL) {
            const uint32_t at = layout_.scratch() + 0x1000 + below(0x2000);
            op.mode = 7, op.reg = 1, op.ext = {uint16_t(at >> 16), uint16_t(at)};
            return true;
        }
        if (kind == mPcDisp || kind == mPcIdx) { // reads near the code: any bytes, never written
            op.pcRelative = true;
            op.mode = 7;
            if (kind == mPcDisp) {
                op.reg = 2, op.ext = {uint16_t(between(-0x4000, 0x4000))};
            } else {
                op.reg = 3;
                if (memoryMode_ && chance(60))
                    op.ext = {uint16_t((6 + below(2)) << 12 | (chance(50) ? 0x800 : 0) | below(4) << 9 | below(256))};
                else fullFormat(op, true);
            }
            return true;
        }
        if (!memoryMode_) continue;
        const unsigned an = baseRegister();
        const int base = 8 + an;
        const int64_t step = size == B && an == 7 ? 2 : int64_t(size);
        op.reg = an;
        op.base = base;
        if (kind == mInd || kind == mPost) {
            if (!fits(base, 0, 0, size)) continue;
            op.mode = kind == mInd ? 2 : 3;
            if (kind == mPost) stepped(base, step);
            return true;
        }
        if (kind == mPre) {
            if (!fits(base, -step, -step, size)) continue;
            op.mode = 4;
            stepped(base, -step);
            return true;
        }
        if (kind == mDisp) {
            const int32_t d = between(-300, 300);
            if (!fits(base, d, d, size)) continue;
            op.mode = 5, op.disp = d, op.ext = {uint16_t(d)};
            return true;
        }
        // (d8,An,Xn) brief, or the full format
        if (!fits(base, -200 - 512, 200 + 512, size)) continue;
        op.mode = 6;
        if (chance(50)) {
            op.ext = {uint16_t((6 + below(2)) << 12 | (chance(50) ? 0x800 : 0) | below(4) << 9 | below(256))};
        } else {
            fullFormat(op, false);
        }
        return true;
    }
    return false;
}

bool Generator::operand(Operand &op, uint16_t allowed, Size size, bool write) {
    for (int attempt = 0; attempt < 12; ++attempt) {
        op = Operand{};
        const unsigned pickMode = below(10);
        if (pickMode < 3 && (allowed & mDn)) {
            op.mode = 0, op.reg = write ? writableData() : readableData();
            return true;
        }
        if (pickMode == 3 && (allowed & mAn) && size != B) {
            op.mode = 1, op.reg = write ? writableAddress() : below(8);
            return true;
        }
        if (pickMode == 4 && (allowed & mImm) && !write) {
            immediate(op, size, value());
            return true;
        }
        if (pickMode >= 5 && memoryOperand(op, allowed & (write ? kAlterableModes : kAllModes), size)) return true;
    }
    if (allowed & mDn) {
        op = Operand{};
        op.mode = 0, op.reg = write ? writableData() : readableData();
        return true;
    }
    return false;
}

// The same operand without its register step: -(An) becomes (-step,An), (An)+ becomes (An).
Operand Generator::stillTwin(const Operand &op, Size size) {
    Operand twin = op;
    if (op.mode == 3) twin.mode = 2, twin.ext.clear();
    if (op.mode == 4) {
        const int32_t step = size == B && op.reg == 7 ? 2 : int32_t(size);
        twin.mode = 5, twin.ext = {uint16_t(-step)};
    }
    return twin;
}

void Generator::preload(const Operand &op, Size size, uint32_t v) {
    const Operand twin = stillTwin(op, size);
    if (memoryMode_ && op.mode == 0 && op.reg >= 6) abort(); // the index registers are never written
    static constexpr uint16_t kMoveSize[5] = {0, 0x1000, 0x3000, 0, 0x2000};
    Operand source;
    immediate(source, size, v);
    Instr &in = emit("preload", uint16_t(kMoveSize[size] | ((twin.field() & 7) << 9) | ((twin.field() >> 3) << 6) |
                                        source.field()));
    append(in, source);
    append(in, twin);
}

// move.w ccr,Dk; andi.w #defined,Dk: the defined flags kept, and every flag defined again.
void Generator::captureFlags(unsigned defined) {
    const unsigned k = writableData();
    emit("move ccr", uint16_t(0x42C0 | k));
    emit("andi.w", uint16_t(0x0240 | k)).words.push_back(uint16_t(defined));
}

// ---- families

void Generator::move() {
    const Size size = anySize();
    Operand src, dst;
    if (!operand(src, size == B ? kDataModes : kAllModes, size, false)) return;
    if (!operand(dst, kDataAlterable, size, true)) return;
    static constexpr uint16_t kSize[5] = {0, 0x1000, 0x3000, 0, 0x2000};
    const uint16_t destination = uint16_t((dst.reg << 9) | (dst.mode << 6));
    Instr &in = emit("move" + suffix(size), uint16_t(kSize[size] | destination | src.field()));
    append(in, src);
    append(in, dst);
}

void Generator::moveAddress() {
    const Size size = chance(50) ? W : L;
    Operand src;
    if (!operand(src, kAllModes, size, false)) return;
    Instr &in = emit("movea" + suffix(size), uint16_t((size == W ? 0x3040 : 0x2040) | writableAddress() << 9 | src.field()));
    append(in, src);
}

void Generator::moveQuick() { emit("moveq", uint16_t(0x7000 | writableData() << 9 | below(256))); }

void Generator::ccrMoves() {
    Operand op;
    if (chance(50)) {
        if (!operand(op, kDataModes, W, false)) return;
        append(emit("move to ccr", uint16_t(0x44C0 | op.field())), op);
    } else {
        if (!operand(op, kDataAlterable, W, true)) return;
        append(emit("move from ccr", uint16_t(0x42C0 | op.field())), op);
    }
}

void Generator::immediateOp() {
    static constexpr unsigned kOps[] = {0, 1, 2, 3, 5, 6}; // ori andi subi addi eori cmpi
    const unsigned o = kOps[below(6)];
    const Size size = anySize();
    Operand imm, dst;
    immediate(imm, size, value());
    if (!operand(dst, o == 6 ? (kDataModes & ~mImm) : kDataAlterable, size, o != 6)) return;
    Instr &in = emit("immediate op", uint16_t(o << 9 | sizeCode(size) << 6 | dst.field()));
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
        if (!operand(op, kMemoryAlterable, size, true)) return;
        append(emit("add/sub Dn to ea", uint16_t(line | readableData() << 9 | (4 + sizeCode(size)) << 6 | op.field())), op);
    }
}

void Generator::addressArithmetic() {
    static constexpr uint16_t kLines[] = {0xD0C0, 0x90C0, 0xB0C0}; // adda suba cmpa
    const uint16_t line = kLines[below(3)];
    const Size size = chance(50) ? W : L;
    Operand op;
    if (!operand(op, kAllModes, size, false)) return;
    const unsigned reg = line == 0xB0C0 ? below(8) : writableAddress();
    append(emit("adda/suba/cmpa", uint16_t(line | reg << 9 | (size == L ? 0x100 : 0) | op.field())), op);
}

void Generator::quick() {
    const Size size = anySize();
    Operand op;
    if (!operand(op, size == B ? kDataAlterable : kAlterableModes, size, true)) return;
    append(emit("addq/subq", uint16_t(0x5000 | below(8) << 9 | (chance(50) ? 0x100 : 0) | sizeCode(size) << 6 | op.field())),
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
    const unsigned x = below(4), y = below(4);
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
        append(emit("and/or to Dn", uint16_t((chance(50) ? 0xC000 : 0x8000) | writableData() << 9 | sizeCode(size) << 6 |
                                              op.field())),
               op);
        return;
    case 1: // and/or Dn,<ea>
        if (!operand(op, kMemoryAlterable, size, true)) return;
        append(emit("and/or Dn to ea", uint16_t((chance(50) ? 0xC100 : 0x8100) | readableData() << 9 |
                                                 sizeCode(size) << 6 | op.field())),
               op);
        return;
    case 2: // eor Dn,<ea>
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
    case 0: case 1: { // negx clr neg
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
    if (chance(25) && type >= 2) { // memory, by one (Unicorn 2.0.1 gets ASx and LSx on memory wrong)
        Operand op;
        if (!operand(op, kMemoryAlterable, W, true) || !op.memory) return;
        append(emit("shift mem", uint16_t(0xE0C0 | type << 9 | (left ? 0x100 : 0) | op.field())), op);
        return;
    }
    const Size size = anySize();
    const bool byRegister = chance(40);
    emit("shift", uint16_t(0xE000 | (byRegister ? readableData() : below(8)) << 9 | (left ? 0x100 : 0) |
                           sizeCode(size) << 6 | (byRegister ? 0x20 : 0) | type << 3 | writableData()));
}

void Generator::bitOp() {
    const unsigned o = below(4); // btst bchg bclr bset
    const bool dynamic = chance(50);
    uint16_t allowed = o == 0 ? (dynamic ? kDataModes : kDataModes & ~mImm) : kDataAlterable;
    Operand op;
    if (!operand(op, allowed, B, o != 0)) return; // a byte in memory, a long in a register
    setFlags();
    if (dynamic) {
        append(emit("bit dyn", uint16_t(0x0100 | readableData() << 9 | o << 6 | op.field())), op);
    } else {
        Instr &in = emit("bit #", uint16_t(0x0800 | o << 6 | op.field()));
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
    uint16_t ext = uint16_t(o == 1 || o == 3 || o == 5 || o == 7 ? writableData() << 12 : 0);
    // BFFFO of a data register with the offset in a register: Unicorn adds the offset modulo 32
    // to the result (a test of its own keeps the documented rule)
    // a field in memory with the offset in a register: only the small index registers keep it in reach
    const bool offsetInRegister = chance(40) && !(o == 5 && op.mode == 0) && (op.mode == 0 || memoryMode_);
    if (offsetInRegister) {
        const unsigned r = op.mode == 0 ? readableData() : 6 + below(2);
        ext |= uint16_t(0x800 | r << 6);
    } else {
        ext |= uint16_t(below(32) << 6);
    }
    if (chance(40)) ext |= uint16_t(0x20 | readableData());
    else ext |= uint16_t(below(32));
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
    if (wide && dh == dl) dh = (dl + 1) % (memoryMode_ ? 6 : 8); // the same register is undefined
    Instr &in = emit("mul.l", 0x4C00 | uint16_t(op.field()));
    in.words.push_back(uint16_t(dl << 12 | (chance(50) ? 0x800 : 0) | (wide ? 0x400 : 0) | dh));
    append(in, op);
}

void Generator::divide() {
    const bool isSigned = chance(50);
    Operand op;
    if (chance(40)) { // divu.w divs.w: preloaded, so overflow is known
        if (!operand(op, kDataModes & ~(mPcDisp | mPcIdx), W, false)) return;
        if (op.mode == 0) op.reg = writableData(); // the divisor is loaded into it
        const unsigned dn = writableData();
        uint32_t divisor = value() & 0xFFFF;
        if (divisor == 0) divisor = 1 + below(100);
        if (op.isImmediate()) immediate(op, W, divisor);
        else if (op.mode == 0 && op.reg == dn) return;
        else preload(op, W, divisor);
        const uint32_t dividend = value();
        Operand dest;
        dest.mode = 0, dest.reg = dn;
        preload(dest, L, dividend);
        append(emit("div.w", uint16_t((isSigned ? 0x81C0 : 0x80C0) | dn << 9 | op.field())), op);
        bool overflow;
        if (isSigned) {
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
    if ((op.mode == 0 && (op.reg == dq || op.reg == dr))) return;
    uint32_t divisor = chance(50) ? value() : uint32_t(between(-1000, 1000));
    if (divisor == 0) divisor = 3;
    if (op.isImmediate()) immediate(op, L, divisor);
    else preload(op, L, divisor);
    const uint32_t low = value(), high = wide ? (chance(50) ? uint32_t(between(-3, 3)) : value()) : 0;
    Operand q, r;
    q.mode = 0, q.reg = dq;
    r.mode = 0, r.reg = dr;
    preload(q, L, low);
    if (wide) preload(r, L, high);
    Instr &in = emit("div.l", 0x4C40 | uint16_t(op.field()));
    in.words.push_back(uint16_t(dq << 12 | (isSigned ? 0x800 : 0) | (wide ? 0x400 : 0) | dr));
    append(in, op);
    bool overflow;
    if (isSigned) {
        const __int128 dividend = wide ? __int128(int64_t(uint64_t(high) << 32 | low)) : __int128(int32_t(low));
        const __int128 quotient = dividend / int32_t(divisor);
        overflow = quotient < INT32_MIN || quotient > INT32_MAX;
    } else {
        const uint64_t dividend = wide ? uint64_t(high) << 32 | low : low;
        overflow = dividend / divisor > 0xFFFFFFFFu;
    }
    if (overflow) captureFlags(kFlagX | kFlagV | kFlagC);
}

void Generator::branch() {
    const unsigned cc = below(16);
    const unsigned kind = below(3); // .b .w .l
    Instr &in = emit("bra/bcc", uint16_t(0x6000 | (cc == 1 ? 0 : cc) << 8)); // BSR: subroutineCall
    in.target = int(body_.size()) + int(below(4)); // the next instruction or a few later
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
    case 6: emit("read outside", uint16_t(0x2038 | writableData() << 9)).words.push_back(uint16_t(below(0x7FF0))); return;
    case 7: {
        Operand zero;
        immediate(zero, W, 0);
        append(emit("divide by zero", uint16_t((chance(50) ? 0x80C0 : 0x81C0) | writableData() << 9 | zero.field())), zero);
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

// ---- layout

std::vector<uint16_t> prologueOf(const Layout &layout, uint16_t ccr) {
    const uint32_t entrySp = layout.entrySpSlot();
    return {0x23CF, uint16_t(entrySp >> 16), uint16_t(entrySp), 0x44FC, ccr};
}

std::vector<uint16_t> epilogueOf(const Layout &layout) {
    const uint32_t ccr = layout.ccrSlot(), exitSp = layout.exitSpSlot(), entrySp = layout.entrySpSlot();
    return {0x42F9, uint16_t(ccr >> 16), uint16_t(ccr),
            0x23CF, uint16_t(exitSp >> 16), uint16_t(exitSp),
            0x2E79, uint16_t(entrySp >> 16), uint16_t(entrySp),
            0x588F, 0x4EF9, uint16_t(host::emul::kSentinel >> 16), uint16_t(host::emul::kSentinel)};
}

bool Generator::layout(Sequence &s) {
    const uint32_t code = layout_.code();
    const std::vector<uint16_t> prologue = prologueOf(layout_, uint16_t(below(32)));
    const std::vector<uint16_t> epilogue = epilogueOf(layout_);
    const int n = int(body_.size());
    for (Instr &in : body_) { // a target past the end is the epilogue; targets are group starts
        if (in.target > n) in.target = n;
        while (in.target >= 0 && in.target < n && !body_[in.target].groupStart) ++in.target;
    }
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<uint32_t> at(n + 1);
        uint32_t pc = code + 2 * uint32_t(prologue.size());
        for (int i = 0; i < n; ++i) at[i] = pc, pc += 2 * uint32_t(body_[i].words.size());
        at[n] = pc;
        pc += 2 * uint32_t(epilogue.size());
        std::vector<uint32_t> subAt;
        for (auto &sub : subroutines_) {
            subAt.push_back(pc);
            for (auto &in : sub) pc += 2 * uint32_t(in.words.size());
        }
        if (pc - code > Layout::kCodeSize) return false;
        bool changed = false;
        for (int i = 0; i < n; ++i) {
            Instr &in = body_[i];
            if (in.fix == Instr::kNone) continue;
            const uint32_t to = in.subroutine >= 0 ? subAt[in.subroutine] : at[in.target];
            const uint32_t from = at[i] + 2 * in.fixWord; // displacements count from their own word
            const int32_t d = int32_t(to - (at[i] + 2));
            if (in.fix == Instr::kByte) {
                if (d < 2 || d > 127) { // too near (would read as .w) or too far: a word displacement
                    in.fix = Instr::kWord, in.words.push_back(0), in.fixWord = 1;
                    changed = true;
                    continue;
                }
                in.words[0] = uint16_t((in.words[0] & 0xFF00) | uint8_t(d));
            } else if (in.fix == Instr::kWord) {
                in.words[in.fixWord] = uint16_t(int32_t(to - from));
            } else {
                in.words[in.fixWord] = uint16_t(uint32_t(d) >> 16);
                in.words[in.fixWord + 1] = uint16_t(d);
            }
        }
        if (changed) continue;
        s.code = prologue;
        char line[160];
        auto list = [&](const Instr &in) {
            std::string words;
            for (uint16_t w : in.words) {
                char hex[8];
                snprintf(hex, sizeof hex, " %04x", w);
                words += hex;
            }
            snprintf(line, sizeof line, "  %-18s%s\n", in.name.c_str(), words.c_str());
            s.listing += line;
            s.code.insert(s.code.end(), in.words.begin(), in.words.end());
        };
        for (const Instr &in : body_) list(in);
        s.code.insert(s.code.end(), epilogue.begin(), epilogue.end());
        s.listing += "  (epilogue)\n";
        for (auto &sub : subroutines_)
            for (auto &in : sub) list(in);
        return true;
    }
    return false;
}

Sequence Generator::make(int cut) {
    Sequence s;
    const uint32_t scratch = layout_.scratch();
    s.scratch.resize(Layout::kScratchSize);
    for (auto &byte : s.scratch) byte = uint8_t(random_());
    for (uint32_t k = 0; k < Layout::kPointerZone / 4; ++k) { // pointers into the data
        const uint32_t p = scratch + 0x1000 + below(0x2000);
        for (int i = 0; i < 4; ++i) s.scratch[4 * k + i] = uint8_t(p >> (24 - 8 * i));
    }
    const unsigned style = below(100);
    memoryMode_ = style >= 25;
    for (int i = 0; i < 8; ++i) regs_[i] = value();
    for (int i = 8; i < 15; ++i) regs_[i] = value();
    if (memoryMode_) {
        regs_[6] = uint32_t(between(-64, 64));
        regs_[7] = uint32_t(between(-64, 64));
        for (int a = 8; a < 12; ++a) regs_[a] = scratch + 0x1400 + below(0x1000);
    }
    regs_[15] = scratch + 0x3800 + 2 * below(0x100);
    for (int r = 8; r < 16; ++r) lo_[r] = hi_[r] = int64_t(regs_[r]) - scratch;
    if (style < 5) {
        memoryMode_ = false;
        for (int a = 8; a < 15; ++a) regs_[a] = scratch + 0x1000 + below(0x2000);
        s.randomWords = true;
        randomWords();
    } else {
        using Family = void (Generator::*)();
        static constexpr Family kFamilies[] = {
            &Generator::move, &Generator::move, &Generator::move, &Generator::moveAddress, &Generator::moveQuick,
            &Generator::ccrMoves, &Generator::immediateOp, &Generator::ccrImmediate, &Generator::arithmetic,
            &Generator::arithmetic, &Generator::addressArithmetic, &Generator::quick, &Generator::extended,
            &Generator::compareMemory, &Generator::logic, &Generator::unary, &Generator::shift, &Generator::shift,
            &Generator::bitOp, &Generator::bitField, &Generator::multiply, &Generator::divide, &Generator::branch,
            &Generator::decrementAndBranch, &Generator::setOn, &Generator::jump, &Generator::loadAddress,
            &Generator::frame, &Generator::movem, &Generator::movep, &Generator::decimal, &Generator::compareSwap,
            &Generator::check, &Generator::subroutineCall,
        };
        const unsigned length = 4 + below(20);
        for (unsigned i = 0; i < length && !ended_; ++i) {
            beginGroup(); // what one family emits is one group
            (this->*kFamilies[below(sizeof kFamilies / sizeof kFamilies[0])])();
            endGroup();
        }
        if (!ended_ && chance(8)) faultEnding();
    }
    for (int i = 0; i < 16; ++i) s.regs[i] = regs_[i];
    if (cut >= 0 && size_t(cut) < body_.size()) body_.resize(size_t(cut));
    if (!layout(s)) { // too long for the code area: an empty body
        body_.clear();
        subroutines_.clear();
        layout(s);
    }
    return s;
}

} // namespace

Sequence frameSequence(const Layout &layout, const std::vector<uint16_t> &body, uint16_t ccr) {
    Sequence s;
    s.code = prologueOf(layout, ccr);
    s.code.insert(s.code.end(), body.begin(), body.end());
    const std::vector<uint16_t> epilogue = epilogueOf(layout);
    s.code.insert(s.code.end(), epilogue.begin(), epilogue.end());
    s.scratch.assign(Layout::kScratchSize, 0);
    s.regs[15] = layout.scratch() + 0x3800;
    return s;
}

Sequence generateSequence(const Layout &layout, uint64_t seed, uint64_t index, int cut) {
    Generator generator(layout, seed * 0x9E3779B97F4A7C15ull + index);
    return generator.make(cut);
}

} // namespace cputest
