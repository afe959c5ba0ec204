// The interpreter's CPU: a 68020 in user mode, its registers, its lazy condition codes, and the
// only way it reaches memory (read and write below, both checked against the arena).
//
// Instructions run as decoded operations (Op): a handler and the operands the decoder took out
// of the instruction words. A handler returns the next operation: straight-line code is laid
// out in order, so most return op + 1; branches return their target's operation.
//
// Condition codes are kept as the last operation left them, not as bits:
//   mode kLogic..kLogic+3   N and Z from `res`; V and C are bits 1 and 0 of the mode
//   mode kAdd, kSub         N and Z from `res`; V and C worked out from src, dst and res
//   mode kBits + NZVC       all four in the mode's low bits (after MOVE to CCR, ADDX, ...)
// res, src and dst are shifted up so that the operand's sign bit is bit 31: one formula then
// serves bytes, words and longs. X is kept apart, as a bit, by the few operations that set it.
#ifndef HOST_EMUL_M68K_CPU_H
#define HOST_EMUL_M68K_CPU_H

#include "host/exec/arena.h"

#include <stdint.h>
#include <string.h>

namespace host::emul::m68k {

enum Size : uint8_t { kByte = 1, kWord = 2, kLong = 4 };

// The bits of an operand of `size`, for a size known at run time (maskOf) or at compile time (kMask).
inline constexpr uint32_t maskOf(Size size) { return size == kByte ? 0xFFu : size == kWord ? 0xFFFFu : 0xFFFFFFFFu; }
template <Size S>
inline constexpr uint32_t kMask = maskOf(S);
template <Size S>
inline constexpr unsigned kShift = 32 - 8 * S; // moves the sign bit to bit 31
template <Size S>
inline constexpr uint32_t kSign = 1u << (8 * S - 1);

template <Size S>
inline int32_t signExtend(uint32_t v) {
    if constexpr (S == kByte) return int8_t(v);
    else if constexpr (S == kWord) return int16_t(v);
    else return int32_t(v);
}

// The operand at one of the addressing modes, as the decoder resolved it. Modes that name a
// fixed address (absolute, PC-relative with a displacement) become kAbs; PC-relative indexed
// modes use register 16, which is always 0, with the PC folded into the displacement.
enum EaKind : uint8_t {
    kDn,      // Dn
    kAn,      // An
    kInd,     // (An)
    kPostInc, // (An)+    disp: the step
    kPreDec,  // -(An)    disp: the step
    kDisp,    // (d16,An)
    kIndex,   // (d8,An,Xn) and the full format without memory indirection
    kAbs,     // a fixed address in disp
    kImm,     // #data in disp
    kFull,    // the full extension format with memory indirection
    kEaKinds
};

enum : uint8_t {
    kIndexLong = 1,    // Xn.L (else Xn.W, sign-extended)
    kScaleShift = 1,   // bits 1-2: scale as a shift (0-3)
    kIndirect = 8,     // kFull: fetch a pointer
    kPostIndexed = 16, // kFull: the index is added after the fetch
};

inline constexpr uint8_t kZeroRegister = 16;

struct Ea {
    EaKind kind = kDn;
    uint8_t reg = 0; // 0-7 Dn, 8-15 An, 16 none
    uint8_t index = kZeroRegister;
    uint8_t flags = 0;
    int32_t disp = 0;  // displacement, base displacement, absolute address, immediate or step
    int32_t outer = 0; // kFull: the outer displacement
};

struct Cpu;
struct Op;
using Handler = Op *(*)(Cpu &, Op *);

struct Op {
    Handler run = nullptr;
    uint32_t pc = 0;        // the instruction's address
    uint8_t length = 0;     // its bytes
    uint8_t size = 0;       // the operand size where the handler needs it at run time
    uint8_t rx = 0, ry = 0; // register numbers (0-15), as the instruction names them
    uint32_t imm = 0;       // immediate data, an extension word, a register mask, ...
    uint32_t target = 0;    // a branch's destination, a second extension word, ...
    Ea src, dst;
    Op *link = nullptr; // the operation at target, while linkGeneration is current
    uint32_t linkGeneration = 0;
};

// What the interpreter's owner does for it: traps, faults, the code cache.
class CpuHost {
  public:
    // `trap #n` at op: the next operation, or null when the call is over.
    virtual Op *trap(Cpu &cpu, Op *op, unsigned n) = 0;
    // Ends the process with a report of `what` at `pc`.
    [[noreturn]] virtual void fault(Cpu &cpu, const char *what, uint32_t pc) = 0;
    // The decoded operation at pc (a fault when pc cannot hold one).
    virtual Op *lookup(Cpu &cpu, uint32_t pc) = 0;

  protected:
    ~CpuHost() = default;
};

enum : uint32_t { kLogic = 0, kAdd = 4, kSub = 5, kBits = 16 };
enum : uint32_t { kFlagC = 1, kFlagV = 2, kFlagZ = 4, kFlagN = 8, kFlagX = 16 };

struct Cpu {
    uint32_t r[17] = {}; // D0-D7, A0-A7, then the constant 0
    uint32_t ccMode = kLogic, ccRes = 0, ccSrc = 0, ccDst = 0;
    uint32_t x = 0;        // the X flag, 0 or 1
    Op *current = nullptr; // the operation running
    uint32_t fuel = 0;     // handlers left to chain before the run loop takes over
    // Bytes of decoded code that stores changed, [codeWrittenFrom, codeWrittenEnd); end 0: none
    // (and from all ones). The run loop forgets that code before it runs the next operation.
    uint32_t codeWrittenFrom = ~0u, codeWrittenEnd = 0;
    uint32_t generation = 1;               // the decoded code's generation: links made in another one are stale
    const uint8_t *codeLines = nullptr;    // per line of the arena: 1 when it holds decoded code
    Op *const *const *codePages = nullptr; // per page of the arena: its Ops by even address, or null
    CpuHost *host = nullptr;
};

// ---- condition codes

inline uint32_t flagC(const Cpu &c) {
    if (c.ccMode == kAdd) return c.ccRes < c.ccSrc;
    if (c.ccMode == kSub) return c.ccDst < c.ccSrc;
    return c.ccMode & 1;
}
inline uint32_t flagV(const Cpu &c) {
    if (c.ccMode == kAdd) return ((c.ccSrc ^ c.ccRes) & (c.ccDst ^ c.ccRes)) >> 31;
    if (c.ccMode == kSub) return ((c.ccSrc ^ c.ccDst) & (c.ccRes ^ c.ccDst)) >> 31;
    return (c.ccMode >> 1) & 1;
}
inline uint32_t flagZ(const Cpu &c) { return c.ccMode >= kBits ? (c.ccMode >> 2) & 1 : c.ccRes == 0; }
inline uint32_t flagN(const Cpu &c) { return c.ccMode >= kBits ? (c.ccMode >> 3) & 1 : c.ccRes >> 31; }

inline uint32_t ccr(const Cpu &c) { return c.x << 4 | flagN(c) << 3 | flagZ(c) << 2 | flagV(c) << 1 | flagC(c); }
inline void setCcr(Cpu &c, uint32_t value) {
    c.x = (value >> 4) & 1;
    c.ccMode = kBits | (value & 15);
}
// N, Z, V and C at once (X as it is).
inline void setNzvc(Cpu &c, uint32_t n, uint32_t z, uint32_t v, uint32_t carry) {
    c.ccMode = kBits | n << 3 | z << 2 | v << 1 | carry;
}

// N and Z from a result of size S; V and C cleared (or as given).
template <Size S>
inline void setLogic(Cpu &c, uint32_t result, uint32_t vc = 0) {
    c.ccRes = result << kShift<S>;
    c.ccMode = kLogic | vc;
}
template <Size S>
inline void setAdd(Cpu &c, uint32_t src, uint32_t dst, uint32_t result) {
    c.ccSrc = src << kShift<S>;
    c.ccDst = dst << kShift<S>;
    c.ccRes = result << kShift<S>;
    c.ccMode = kAdd;
    c.x = c.ccRes < c.ccSrc;
}
template <Size S>
inline void setCompare(Cpu &c, uint32_t src, uint32_t dst, uint32_t result) {
    c.ccSrc = src << kShift<S>;
    c.ccDst = dst << kShift<S>;
    c.ccRes = result << kShift<S>;
    c.ccMode = kSub;
}
template <Size S>
inline void setSub(Cpu &c, uint32_t src, uint32_t dst, uint32_t result) {
    setCompare<S>(c, src, dst, result);
    c.x = c.ccDst < c.ccSrc;
}

enum Condition : uint8_t { kT, kF, kHI, kLS, kCC, kCS, kNE, kEQ, kVC, kVS, kPL, kMI, kGE, kLT, kGT, kLE };

// Condition cc of Bcc, DBcc, Scc and TRAPcc. After a compare it is read off the operands.
template <unsigned CC>
inline bool test(const Cpu &c) {
    if constexpr (CC == kT) return true;
    else if constexpr (CC == kF) return false;
    else {
        if (c.ccMode == kSub) {
            const uint32_t d = c.ccDst, s = c.ccSrc;
            if constexpr (CC == kHI) return d > s;
            if constexpr (CC == kLS) return d <= s;
            if constexpr (CC == kCC) return d >= s;
            if constexpr (CC == kCS) return d < s;
            if constexpr (CC == kNE) return d != s;
            if constexpr (CC == kEQ) return d == s;
            if constexpr (CC == kGE) return int32_t(d) >= int32_t(s);
            if constexpr (CC == kLT) return int32_t(d) < int32_t(s);
            if constexpr (CC == kGT) return int32_t(d) > int32_t(s);
            if constexpr (CC == kLE) return int32_t(d) <= int32_t(s);
        }
        if constexpr (CC == kHI) return !flagC(c) && !flagZ(c);
        if constexpr (CC == kLS) return flagC(c) || flagZ(c);
        if constexpr (CC == kCC) return !flagC(c);
        if constexpr (CC == kCS) return flagC(c);
        if constexpr (CC == kNE) return !flagZ(c);
        if constexpr (CC == kEQ) return flagZ(c);
        if constexpr (CC == kVC) return !flagV(c);
        if constexpr (CC == kVS) return flagV(c);
        if constexpr (CC == kPL) return !flagN(c);
        if constexpr (CC == kMI) return flagN(c);
        if constexpr (CC == kGE) return flagN(c) == flagV(c);
        if constexpr (CC == kLT) return flagN(c) != flagV(c);
        if constexpr (CC == kGT) return !flagZ(c) && flagN(c) == flagV(c);
        if constexpr (CC == kLE) return flagZ(c) || flagN(c) != flagV(c);
    }
}
bool testCondition(const Cpu &c, unsigned cc); // the same, chosen at run time

// ---- memory: every access checked against the arena; big-endian

enum class Access : uint8_t { kRead, kWrite, kFetch };

// The code cache marks the arena in lines of 1 << kCodeLineShift bytes and keeps its Ops in
// pages of 1 << kCodePageShift bytes (m68k_code_cache.h).
inline constexpr unsigned kCodeLineShift = 4;
inline constexpr unsigned kCodePageShift = 10;
[[noreturn]] void accessFault(Cpu &c, uint32_t address, unsigned size, Access access);

inline uint8_t *hostPointer(uint32_t address) { return reinterpret_cast<uint8_t *>(uintptr_t(address)); }

#define M68K_INLINE inline __attribute__((always_inline))

template <Size S>
M68K_INLINE uint32_t read(Cpu &c, uint32_t address) {
    if (address - arena::kBase > arena::kSize - S) [[unlikely]]
        accessFault(c, address, S, Access::kRead);
    const uint8_t *p = hostPointer(address);
    if constexpr (S == kByte) {
        return *p;
    } else if constexpr (S == kWord) {
        uint16_t v;
        memcpy(&v, p, 2);
        return __builtin_bswap16(v);
    } else {
        uint32_t v;
        memcpy(&v, p, 4);
        return __builtin_bswap32(v);
    }
}

// A store into decoded code: noted, and the chain stopped (fuel 0), so that the run loop forgets
// that code before the next operation. No call here: a store's handler then needs no stack frame.
M68K_INLINE void noteCodeWritten(Cpu &c, uint32_t address, uint32_t size) {
    const uint32_t end = address + size;
    c.codeWrittenFrom = address < c.codeWrittenFrom ? address : c.codeWrittenFrom;
    c.codeWrittenEnd = end > c.codeWrittenEnd ? end : c.codeWrittenEnd;
    c.fuel = 0;
}

template <Size S>
M68K_INLINE void write(Cpu &c, uint32_t address, uint32_t value) {
    const uint32_t offset = address - arena::kBase;
    if (offset > arena::kSize - S) [[unlikely]]
        accessFault(c, address, S, Access::kWrite);
    if ((c.codeLines[offset >> kCodeLineShift] | c.codeLines[(offset + S - 1) >> kCodeLineShift]) != 0) [[unlikely]]
        noteCodeWritten(c, address, S);
    uint8_t *p = hostPointer(address);
    if constexpr (S == kByte) {
        *p = uint8_t(value);
    } else if constexpr (S == kWord) {
        uint16_t v = __builtin_bswap16(uint16_t(value));
        memcpy(p, &v, 2);
    } else {
        uint32_t v = __builtin_bswap32(value);
        memcpy(p, &v, 4);
    }
}

uint32_t readSized(Cpu &c, uint32_t address, Size size);
void writeSized(Cpu &c, uint32_t address, Size size, uint32_t value);

// ---- registers

// Writes the low S bytes of a data register, as one store of all four: the compiler would make
// it a byte or word store, and the host cannot forward that to the next instruction's wider
// read of the register (a stall of a dozen cycles on x86).
template <Size S>
inline void setLow(uint32_t &reg, uint32_t value) {
    uint32_t merged = (reg & ~kMask<S>) | (value & kMask<S>);
    if constexpr (S != kLong) asm("" : "+r"(merged));
    reg = merged;
}

inline void push32(Cpu &c, uint32_t value) {
    write<kLong>(c, c.r[15] - 4, value);
    c.r[15] -= 4;
}
inline uint32_t pop32(Cpu &c) {
    uint32_t value = read<kLong>(c, c.r[15]);
    c.r[15] += 4;
    return value;
}

// ---- exceptions: each ends the call with a fault report

enum Vector : uint8_t {
    kAddressError = 3,
    kIllegal = 4,
    kDivideByZero = 5,
    kChk = 6,
    kTrapcc = 7,
    kPrivilege = 8,
    kLineA = 10,
    kLineF = 11,
};
[[noreturn]] void raise(Cpu &c, Vector vector);

// ---- control flow

// The operation at op->target, through the link the branch keeps.
Op *relink(Cpu &c, Op *op);
inline Op *jumpToTarget(Cpu &c, Op *op) {
    if (op->linkGeneration == c.generation) return op->link;
    return relink(c, op);
}

// The operation at a computed address (a return, a jump through a register): the code cache's
// map read in line, the host asked only for code not decoded yet or an address that holds none.
inline Op *operationAt(Cpu &c, uint32_t pc) {
    const uint32_t offset = pc - arena::kBase;
    if (offset < arena::kSize && !(offset & 1)) [[likely]]
        if (Op *const *page = c.codePages[offset >> kCodePageShift])
            if (Op *op = page[(offset & ((1u << kCodePageShift) - 1)) >> 1]) return op;
    return c.host->lookup(c, pc);
}

// Handlers run one into the next: a handler ends by running the next operation's handler itself
// (chain), so that each handler ends in an indirect jump of its own, which the host CPU predicts
// far better than the run loop's one call for all. GCC makes that call a jump when it optimises;
// where it does not, the calls nest, and `fuel` bounds how deep: it counts the jumps to a
// branch's target (chainTaken), and the run loop goes on when it runs out. Straight on (chain)
// only reads it, so that the common step stores nothing: code runs at most a block of Ops
// (m68k_code_cache.h) before it branches. A fuel of 1 makes every handler hand back its next
// operation rather than run it; a fuel of 0 (a store into decoded code) stops the chain at once.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
inline constexpr uint32_t kChainFuel = 64;
#else
inline constexpr uint32_t kChainFuel = 4; // every step a real call: keep the nesting shallow
#endif
M68K_INLINE Op *chain(Cpu &c, Op *next) {
    if (c.fuel <= 1) [[unlikely]]
        return next;
    c.current = next;
    return next->run(c, next);
}
M68K_INLINE Op *chainTaken(Cpu &c, Op *next) {
    if (c.fuel <= 2) [[unlikely]] {
        c.fuel = 1; // and straight on from there stops too
        return next;
    }
    --c.fuel;
    c.current = next;
    return next->run(c, next);
}

} // namespace host::emul::m68k

#endif
