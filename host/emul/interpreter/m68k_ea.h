// The addressing modes at run time. A handler made for one kind of operand (a template
// argument) gets straight-line code; the *Any forms choose by the operand's kind at run time,
// for the instructions that are too rare to be worth a handler per kind.
//
// An operand's address is worked out before the register it changes is written: (An)+ and
// -(An) move their register only once the access is done (step), so that an operand read and
// then written (ADD Dn,-(An)) is found once, and a fault leaves the register as it was.
#ifndef HOST_EMUL_M68K_EA_H
#define HOST_EMUL_M68K_EA_H

#include "host/emul/interpreter/m68k_cpu.h"

#include <array>
#include <utility>

namespace host::emul::m68k {

inline uint32_t indexValue(const Cpu &c, const Ea &e) {
    uint32_t x = c.r[e.index];
    if (!(e.flags & kIndexLong)) x = uint32_t(int32_t(int16_t(x)));
    return x << ((e.flags >> kScaleShift) & 3);
}

// kFull, which may read a pointer. In line: a jump through a table of addresses
// (JMP ([table,Dn.w*4])) is the common use, and its handler is little else.
M68K_INLINE uint32_t fullAddress(Cpu &c, const Ea &e) {
    const uint32_t base = c.r[e.reg] + uint32_t(e.disp), index = indexValue(c, e);
    if (!(e.flags & kIndirect)) return base + index;
    if (e.flags & kPostIndexed) return read<kLong>(c, base) + index + uint32_t(e.outer);
    return read<kLong>(c, base + index) + uint32_t(e.outer);
}

// The address of a memory operand.
template <EaKind K>
M68K_INLINE uint32_t address(Cpu &c, const Ea &e) {
    if constexpr (K == kInd || K == kPostInc) return c.r[e.reg];
    else if constexpr (K == kPreDec) return c.r[e.reg] - uint32_t(e.disp);
    else if constexpr (K == kDisp) return c.r[e.reg] + uint32_t(e.disp);
    else if constexpr (K == kIndex) return c.r[e.reg] + uint32_t(e.disp) + indexValue(c, e);
    else if constexpr (K == kAbs) return uint32_t(e.disp);
    else if constexpr (K == kFull) return fullAddress(c, e);
    else return 0; // registers and immediates have none
}

// The register change of (An)+ and -(An), once the operand has been accessed.
template <EaKind K>
M68K_INLINE void step(Cpu &c, const Ea &e) {
    if constexpr (K == kPostInc) c.r[e.reg] += uint32_t(e.disp);
    else if constexpr (K == kPreDec) c.r[e.reg] -= uint32_t(e.disp);
}

template <EaKind K>
inline constexpr bool kInMemory = K != kDn &&K != kAn &&K != kImm;

// Reads the operand (its low S bytes for a register) and steps its register.
template <Size S, EaKind K>
M68K_INLINE uint32_t readEa(Cpu &c, const Ea &e) {
    if constexpr (K == kDn || K == kAn) {
        return c.r[e.reg] & kMask<S>;
    } else if constexpr (K == kImm) {
        return uint32_t(e.disp);
    } else {
        uint32_t value = read<S>(c, address<K>(c, e));
        step<K>(c, e);
        return value;
    }
}

// Writes the operand (the low S bytes of a data register) and steps its register.
template <Size S, EaKind K>
M68K_INLINE void writeEa(Cpu &c, const Ea &e, uint32_t value) {
    if constexpr (K == kDn) {
        setLow<S>(c.r[e.reg], value);
    } else if constexpr (K == kAn) {
        c.r[e.reg] = uint32_t(signExtend<S>(value));
    } else if constexpr (kInMemory<K>) {
        write<S>(c, address<K>(c, e), value);
        step<K>(c, e);
    }
}

// Reads the operand, writes back what `f` makes of it: one address for both accesses.
template <Size S, EaKind K, typename F>
M68K_INLINE void modifyEa(Cpu &c, const Ea &e, F f) {
    if constexpr (K == kDn) {
        setLow<S>(c.r[e.reg], f(c.r[e.reg] & kMask<S>));
    } else if constexpr (kInMemory<K>) {
        const uint32_t a = address<K>(c, e);
        const uint32_t value = f(read<S>(c, a));
        write<S>(c, a, value);
        step<K>(c, e);
    }
}

// Run-time choice of kind.
uint32_t addressAny(Cpu &c, const Ea &e);
void stepAny(Cpu &c, const Ea &e);
uint32_t readAny(Cpu &c, const Ea &e, Size size);
void writeAny(Cpu &c, const Ea &e, Size size, uint32_t value);

// A handler for each kind of operand: Table<F>::of(kind) is F::template run<kind>.
template <typename F>
struct KindTable {
    template <size_t... I>
    static constexpr std::array<Handler, kEaKinds> make(std::index_sequence<I...>) {
        return {&F::template run<EaKind(I)>...};
    }
    static constexpr std::array<Handler, kEaKinds> table = make(std::make_index_sequence<kEaKinds>());
    static Handler of(EaKind kind) { return table[kind]; }
};

// A handler for each pair of kinds (source, destination).
template <typename F>
struct KindPairTable {
    template <size_t... I>
    static constexpr std::array<Handler, kEaKinds * kEaKinds> make(std::index_sequence<I...>) {
        return {&F::template run<EaKind(I / kEaKinds), EaKind(I % kEaKinds)>...};
    }
    static constexpr std::array<Handler, kEaKinds *kEaKinds> table = make(
        std::make_index_sequence<kEaKinds * kEaKinds>());
    static Handler of(EaKind source, EaKind destination) { return table[source * kEaKinds + destination]; }
};

} // namespace host::emul::m68k

#endif
