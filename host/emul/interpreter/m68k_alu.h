// The two-operand arithmetic and logic that several families share (ADD, ADDI, ADDQ, ...),
// and the handlers every family uses to raise an exception.
#ifndef HOST_EMUL_M68K_ALU_H
#define HOST_EMUL_M68K_ALU_H

#include "host/emul/interpreter/m68k_ea.h"

namespace host::emul::m68k {

enum class Alu : uint8_t { kAdd, kSub, kCmp, kAnd, kOr, kEor };

// dst op src at size S: sets the flags, returns the result (CMP: nothing to store).
template <Alu O, Size S>
inline uint32_t alu(Cpu &c, uint32_t src, uint32_t dst) {
    uint32_t result;
    if constexpr (O == Alu::kAdd) {
        result = (dst + src) & kMask<S>;
        setAdd<S>(c, src, dst, result);
    } else if constexpr (O == Alu::kSub || O == Alu::kCmp) {
        result = (dst - src) & kMask<S>;
        if constexpr (O == Alu::kSub) setSub<S>(c, src, dst, result);
        else setCompare<S>(c, src, dst, result);
    } else {
        result = O == Alu::kAnd ? dst & src : O == Alu::kOr ? dst | src : dst ^ src;
        result &= kMask<S>;
        setLogic<S>(c, result);
    }
    return result;
}

// <ea>,Dn (CMP stores nothing)
template <Alu O, Size S>
struct ToRegister {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const uint32_t result = alu<O, S>(c, readEa<S, K>(c, op->src), c.r[op->rx] & kMask<S>);
        if constexpr (O != Alu::kCmp) setLow<S>(c.r[op->rx], result);
        return chain(c, op + 1);
    }
};

// Dn,<ea>
template <Alu O, Size S>
struct FromRegister {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        modifyEa<S, K>(c, op->dst, [&](uint32_t value) { return alu<O, S>(c, c.r[op->rx] & kMask<S>, value); });
        return chain(c, op + 1);
    }
};

// Selects F<O, S> by run-time size for a fixed operation, then by operand kind.
template <template <Alu, Size> class F, Alu O>
Handler aluHandler(Size size, EaKind kind) {
    switch (size) {
    case kByte: return KindTable<F<O, kByte>>::of(kind);
    case kWord: return KindTable<F<O, kWord>>::of(kind);
    default: return KindTable<F<O, kLong>>::of(kind);
    }
}

template <template <Alu, Size> class F>
Handler aluHandler(Alu o, Size size, EaKind kind) {
    switch (o) {
    case Alu::kAdd: return aluHandler<F, Alu::kAdd>(size, kind);
    case Alu::kSub: return aluHandler<F, Alu::kSub>(size, kind);
    case Alu::kCmp: return aluHandler<F, Alu::kCmp>(size, kind);
    case Alu::kAnd: return aluHandler<F, Alu::kAnd>(size, kind);
    case Alu::kOr: return aluHandler<F, Alu::kOr>(size, kind);
    default: return aluHandler<F, Alu::kEor>(size, kind);
    }
}

// Selects F<S> by run-time size, then by operand kind.
template <template <Size> class F>
Handler byKind(Size size, EaKind kind) {
    return size == kByte   ? KindTable<F<kByte>>::of(kind)
           : size == kWord ? KindTable<F<kWord>>::of(kind)
                           : KindTable<F<kLong>>::of(kind);
}

template <Vector V>
Op *raiseHandler(Cpu &c, Op *) {
    raise(c, V);
}

} // namespace host::emul::m68k

#endif
