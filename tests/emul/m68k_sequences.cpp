// The generator, bottom-up: random values and operands (the addressing modes and their extension
// words) here, one emitter per instruction family in m68k_families_*.cpp, then the layout that
// resolves branches.
#include "m68k_generator.h"

#include "host/emul/gate/low_memory.h"

#include <stdio.h>
#include <stdlib.h>

namespace cputest {
namespace generator {

// ---- operands

bool Generator::fits(int base, int64_t lo, int64_t hi, Size size) const {
    // lo_ and hi_ bound the offsets the base may hold, so the lowest access starts from one and
    // the highest ends from the other; last is exclusive. The floor is the end of the pointer
    // zone, not 0, so that stores through a base can't damage the pointers that indirect operands
    // follow.
    const int64_t first = lo_[base] + lo, last = hi_[base] + hi + size;
    return first >= Layout::kPointerZone && last <= Layout::kScratchSize;
}

// The range only ever grows. A branch may skip the stepping instruction, so the old value stays
// possible beside the new one: after a long (A1)+ the top rises by 4 and the bottom stays.
void Generator::stepped(int base, int64_t step) {
    if (step > 0) hi_[base] += step;
    else lo_[base] += step;
}

void Generator::immediate(Operand &op, Size size, uint32_t v) {
    op.mode = 7, op.reg = 4;
    // A long takes two words, high half first. A byte still takes a full word with its upper half
    // zero: 0x1234FF80 at size B becomes 0x0080.
    if (size == L) op.ext = {uint16_t(v >> 16), uint16_t(v)};
    else op.ext = {uint16_t(v & mask(size))};
}

// The full extension format: no memory indirection from a base register (or the PC), or
// indirection through the pointer zone with the base suppressed.
void Generator::fullFormat(Operand &op, bool pc) {
    const unsigned index = 6 + below(2); // D6 or D7
    // Outside memory mode D6 and D7 hold arbitrary values, so an index would send the address
    // anywhere.
    const bool indexSuppressed = !memoryMode_ || chance(30);
    // Bit 8 marks the full format, 0x800 takes the index as a long, and bits 9-10 scale it by 1,
    // 2, 4 or 8. Word and long agree for the index registers, whose values lie within -64 to 64.
    uint16_t ext = uint16_t(0x100 | index << 12 | (chance(50) ? 0x800 : 0) | below(4) << 9);
    if (indexSuppressed) ext |= 0x40;
    // Indirection needs memory mode, and the PC form never uses it.
    const bool indirect = memoryMode_ && !pc && chance(50);
    if (!indirect) {
        const unsigned bdSize = 1 + below(3); // null, word, long
        ext |= uint16_t(bdSize << 4);
        // Drawn even for a null displacement, where it is simply not encoded.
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
    // The low three bits select the outer displacement's size, and adding 4 selects post-indexing.
    // A word displacement gives 6 with an index and 2 without.
    ext |= uint16_t(post ? 4 + odSize : odSize);
    // The slot holds a pointer to scratch + 0x1000 up to + 0x2FFF, as make() wrote it. An index of
    // at most 64 * 8 = 512 and an outer displacement of at most 200 move the final address no more
    // than 712 bytes from there.
    const uint32_t slot = layout_.scratch() + 4 * below(Layout::kPointerZone / 4);
    op.ext = {ext, uint16_t(slot >> 16), uint16_t(slot)};
    const int32_t od = between(-200, 200);
    if (odSize == 2) op.ext.push_back(uint16_t(od));
    if (odSize == 3) op.ext.push_back(uint16_t(uint32_t(od) >> 16)), op.ext.push_back(uint16_t(od));
}

// Draws a kind up to eight times, skipping those that are not allowed or whose range does not fit.
// On failure op may be half filled, so callers must not use it after false. Absolute short is
// never drawn, even where the mask allows it.
bool Generator::memoryOperand(Operand &op, uint16_t allowed, Size size) {
    static constexpr uint16_t kKinds[] = {mInd, mPost, mPre, mDisp, mIdx, mAbsL, mPcDisp, mPcIdx};
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint16_t kind = kKinds[below(sizeof kKinds / sizeof kKinds[0])];
        if (!(allowed & kind)) continue;
        op = Operand{};
        op.memory = true;
        if (kind == mAbsL) {
            // The address may be odd, which the 68020 accepts for data. Its range lies well inside
            // the block, so no fits() call is made.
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
        // Only memory mode sets A0-A3 to point into the scratch block, so without it only absolute
        // and PC-relative operands remain.
        if (!memoryMode_) continue;
        const unsigned an = baseRegister();
        const int base = 8 + an;
        // The processor moves A7 by 2 for a byte, to keep the stack pointer even.
        const int64_t step = size == B && an == 7 ? 2 : int64_t(size);
        op.reg = an;
        op.base = base;
        if (kind == mInd || kind == mPost) {
            if (!fits(base, 0, 0, size)) continue;
            op.mode = kind == mInd ? 2 : 3;
            // (An)+ accesses the old address, so it was checked with offset 0, and the step is
            // recorded only after the check passed.
            if (kind == mPost) stepped(base, step);
            return true;
        }
        if (kind == mPre) {
            // -(An) accesses the address after the step, so the check is made one step below. A
            // byte through A7 is checked at -2.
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
            // Bit 8 stays clear, which tells the processor that this is the brief format and no
            // further words follow.
            op.ext = {uint16_t((6 + below(2)) << 12 | (chance(50) ? 0x800 : 0) | below(4) << 9 | below(256))};
        } else {
            fullFormat(op, false);
        }
        return true;
    }
    return false;
}

bool Generator::operand(Operand &op, uint16_t allowed, Size size, bool write) {
    // Of ten draws, three go to Dn, one to An, one to an immediate and five to memory. A draw that
    // the mask or the range refuses is retried from a fresh Operand.
    for (int attempt = 0; attempt < 12; ++attempt) {
        op = Operand{};
        const unsigned pickMode = below(10);
        if (pickMode < 3 && (allowed & mDn)) {
            op.mode = 0, op.reg = write ? writableData() : readableData();
            return true;
        }
        // An has no byte access. A written An comes from the registers that never serve as a base.
        if (pickMode == 3 && (allowed & mAn) && size != B) {
            op.mode = 1, op.reg = write ? writableAddress() : below(8);
            return true;
        }
        if (pickMode == 4 && (allowed & mImm) && !write) {
            immediate(op, size, value());
            return true;
        }
        // For a write, PC-relative modes are removed here as well, whatever the caller allowed.
        if (pickMode >= 5 && memoryOperand(op, allowed & (write ? kAlterableModes : kAllModes), size)) return true;
    }
    // After twelve misses Dn is the fallback, so this returns false only when the caller's mask
    // excludes it.
    if (allowed & mDn) {
        op = Operand{};
        op.mode = 0, op.reg = write ? writableData() : readableData();
        return true;
    }
    return false;
}

// The same operand without its register step: -(An) becomes (-step,An), (An)+ becomes (An).
Operand Generator::stillTwin(const Operand &op, Size size) {
    // A preload through the original mode would step the register once more than was recorded, and
    // the tested instruction would then read another address.
    Operand twin = op;
    if (op.mode == 3) twin.mode = 2, twin.ext.clear();
    if (op.mode == 4) {
        // The step must match the one in memoryOperand(): a byte -(A7) becomes (-2,A7), a long
        // -(A1) becomes (-4,A1).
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
    // MOVE #v to the twin, with the destination's register and mode swapped as MOVE wants them. It
    // changes the flags, so flags that matter to the tested instruction must be set after it.
    Instr &in = emit(
        "preload", uint16_t(kMoveSize[size] | ((twin.field() & 7) << 9) | ((twin.field() >> 3) << 6) | source.field()));
    append(in, source);
    append(in, twin);
}

// move.w ccr,Dk; andi.w #defined,Dk: the defined flags kept, and every flag defined again.
void Generator::captureFlags(unsigned defined) {
    // The register is drawn freely among the writable ones, so its low word is lost, and that may
    // be part of the result just computed.
    const unsigned k = writableData();
    emit("move ccr", uint16_t(0x42C0 | k));
    emit("andi.w", uint16_t(0x0240 | k)).words.push_back(uint16_t(defined));
}

// ---- layout

std::vector<uint16_t> prologueOf(const Layout &layout, uint16_t ccr) {
    const uint32_t entrySp = layout.entrySpSlot();
    // A7 is stored first because that MOVE changes the flags. Loading the CCR last lets the body
    // start with exactly the given ones.
    return {0x23CF, uint16_t(entrySp >> 16), uint16_t(entrySp), 0x44FC, ccr};
}

std::vector<uint16_t> epilogueOf(const Layout &layout) {
    const uint32_t ccr = layout.ccrSlot(), exitSp = layout.exitSpSlot(), entrySp = layout.entrySpSlot();
    // The CCR is saved before anything else, as the store of A7 would alter it. Then the entry
    // stack pointer is reloaded, 4 is added to pass over the long on top, as RTS would, and a jump
    // goes to the sentinel.
    return {0x42F9,
            uint16_t(ccr >> 16),
            uint16_t(ccr),
            0x23CF,
            uint16_t(exitSp >> 16),
            uint16_t(exitSp),
            0x2E79,
            uint16_t(entrySp >> 16),
            uint16_t(entrySp),
            0x588F,
            0x4EF9,
            uint16_t(host::emul::kSentinel >> 16),
            uint16_t(host::emul::kSentinel)};
}

bool Generator::layout(Sequence &s) {
    const uint32_t code = layout_.code();
    const std::vector<uint16_t> prologue = prologueOf(layout_, uint16_t(below(32)));
    const std::vector<uint16_t> epilogue = epilogueOf(layout_);
    const int n = int(body_.size());
    // After make() cuts the body, a target may lie beyond its end. One that falls inside a group
    // moves forward to the next group start, or to n, the epilogue.
    for (Instr &in : body_) { // a target past the end is the epilogue; targets are group starts
        if (in.target > n) in.target = n;
        while (in.target >= 0 && in.target < n && !body_[in.target].groupStart) ++in.target;
    }
    // Widening a branch shifts everything behind it, so all addresses are computed again. Branches
    // only grow, never shrink back; if the fourth pass still changes something, the layout fails.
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
            // Relative to the word after the opcode, which is where byte and long displacements
            // count from.
            const int32_t d = int32_t(to - (at[i] + 2));
            if (in.fix == Instr::kByte) {
                // A byte of 0 announces a word displacement and 0xFF a long one. Every backward
                // branch also goes to the word form. A branch at 0x100 to 0x104 has d = 2 and
                // stays a byte; one to 0x102 has d = 0 and grows.
                if (d < 2 || d > 127) { // too near (would read as .w) or too far: a word displacement
                    in.fix = Instr::kWord, in.words.push_back(0), in.fixWord = 1;
                    changed = true;
                    continue;
                }
                in.words[0] = uint16_t((in.words[0] & 0xFF00) | uint8_t(d));
            } else if (in.fix == Instr::kWord) {
                // The displacement's own word is the origin here, which matters for instructions
                // with another word between the opcode and the displacement.
                in.words[in.fixWord] = uint16_t(int32_t(to - from));
            } else {
                in.words[in.fixWord] = uint16_t(uint32_t(d) >> 16);
                in.words[in.fixWord + 1] = uint16_t(d);
            }
        }
        // Nothing has been written to s up to here, so a failed layout leaves it ready for
        // make()'s second attempt.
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
        // The order must match the addresses computed above: the body runs straight into the
        // epilogue, and the subroutines lie behind it, reached only by a call.
        s.code.insert(s.code.end(), epilogue.begin(), epilogue.end());
        s.listing += "  (epilogue)\n";
        for (auto &sub : subroutines_)
            for (auto &in : sub) list(in);
        return true;
    }
    return false;
}

// The result depends only on the layout, the seed and cut. Shortening happens after all the family
// draws, so a smaller cut gives a prefix of the same instructions, with the same registers and
// scratch, though branches may be retargeted.
Sequence Generator::make(int cut) {
    Sequence s;
    const uint32_t scratch = layout_.scratch();
    s.scratch.resize(Layout::kScratchSize);
    for (auto &byte : s.scratch) byte = uint8_t(random_());
    for (uint32_t k = 0; k < Layout::kPointerZone / 4; ++k) { // pointers into the data
        const uint32_t p = scratch + 0x1000 + below(0x2000);
        // Stored high byte first, as the processor reads a long.
        for (int i = 0; i < 4; ++i) s.scratch[4 * k + i] = uint8_t(p >> (24 - 8 * i));
    }
    const unsigned style = below(100);
    // Three quarters of the sequences use memory through base registers; the rest leave the
    // registers at arbitrary values.
    memoryMode_ = style >= 25;
    for (int i = 0; i < 8; ++i) regs_[i] = value();
    for (int i = 8; i < 15; ++i) regs_[i] = value();
    if (memoryMode_) {
        // These two serve as index registers and as bit offsets, so they stay small, and the
        // emitters rely on their never being written.
        regs_[6] = uint32_t(between(-64, 64));
        regs_[7] = uint32_t(between(-64, 64));
        for (int a = 8; a < 12; ++a) regs_[a] = scratch + 0x1400 + below(0x1000);
    }
    // An even address near the upper end of the area that the data pointers use, which leaves room
    // below for pushes.
    regs_[15] = scratch + 0x3800 + 2 * below(0x100);
    // Each range starts as the single known offset. For registers that are not used as a base the
    // numbers may lie far outside the block, but they are never consulted.
    for (int r = 8; r < 16; ++r) lo_[r] = hi_[r] = int64_t(regs_[r]) - scratch;
    if (style < 5) {
        memoryMode_ = false;
        // Random words can name any address register, so all of A0-A6 are pointed into the scratch
        // block here.
        for (int a = 8; a < 15; ++a) regs_[a] = scratch + 0x1000 + below(0x2000);
        s.randomWords = true;
        randomWords();
    } else {
        using Family = void (Generator::*)();
        // An entry listed more than once is drawn more often: move has 3 chances in 34.
        static constexpr Family kFamilies[] = {
            &Generator::move,
            &Generator::move,
            &Generator::move,
            &Generator::moveAddress,
            &Generator::moveQuick,
            &Generator::ccrMoves,
            &Generator::immediateOp,
            &Generator::ccrImmediate,
            &Generator::arithmetic,
            &Generator::arithmetic,
            &Generator::addressArithmetic,
            &Generator::quick,
            &Generator::extended,
            &Generator::compareMemory,
            &Generator::logic,
            &Generator::unary,
            &Generator::shift,
            &Generator::shift,
            &Generator::bitOp,
            &Generator::bitField,
            &Generator::multiply,
            &Generator::divide,
            &Generator::branch,
            &Generator::decrementAndBranch,
            &Generator::setOn,
            &Generator::jump,
            &Generator::loadAddress,
            &Generator::frame,
            &Generator::movem,
            &Generator::movep,
            &Generator::decimal,
            &Generator::compareSwap,
            &Generator::check,
            &Generator::subroutineCall,
        };
        // This counts 4 to 23 family calls, not instructions: a family may emit several, or none
        // when it finds no operand.
        const unsigned length = 4 + below(20);
        for (unsigned i = 0; i < length && !ended_; ++i) {
            beginGroup(); // what one family emits is one group
            (this->*kFamilies[below(sizeof kFamilies / sizeof kFamilies[0])])();
            endGroup();
        }
        if (!ended_ && chance(8)) faultEnding();
    }
    for (int i = 0; i < 16; ++i) s.regs[i] = regs_[i];
    // A negative cut keeps the whole body. The cut may fall inside a group.
    if (cut >= 0 && size_t(cut) < body_.size()) body_.resize(size_t(cut));
    if (!layout(s)) { // too long for the code area: an empty body
        body_.clear();
        subroutines_.clear();
        layout(s);
    }
    return s;
}

} // namespace generator

using namespace generator;

// Wraps a body given by the caller in the same prologue and epilogue, with zeroed scratch and only
// A7 set here. The words are taken as they are: no branch is resolved and the length is not
// checked.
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
    // Each index gets a generator of its own, so one sequence can be made again without its
    // predecessors. The product wraps modulo 2^64, and since the multiplier is odd, different
    // seeds give different products, while consecutive indexes differ by 1.
    Generator generator(layout, seed * 0x9E3779B97F4A7C15ull + index);
    return generator.make(cut);
}

} // namespace cputest
