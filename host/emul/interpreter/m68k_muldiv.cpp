// MULU MULS DIVU DIVS: word forms (16 x 16 -> 32, 32 / 16 -> 16 remainder : 16 quotient) and
// the 68020's long forms (32 x 32 -> 32 or 64, 32 or 64 / 32 -> 32). C is always cleared.
// A quotient that does not fit sets V and leaves the registers as they were (N and Z are then
// undefined: they keep their values here); division by zero raises its exception.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

// Passes the current N and Z back in, so only V and C change. Callers return before writing a
// register, because the operands must survive an overflow.
void setOverflow(Cpu &c) { setNzvc(c, flagN(c), flagZ(c), 1, 0); }

template <bool Signed>
struct MultiplyWord {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const uint32_t src = readEa<kWord, K>(c, op->src), dst = c.r[op->rx] & 0xFFFF;
        // Neither product can overflow 32 bits: -32768 squared is 2^30, and 0xFFFF squared is
        // 0xFFFE0001. The casts decide the result: 0xFFFF times 2 is 0xFFFFFFFE signed and 0x1FFFE
        // unsigned.
        const uint32_t product = Signed ? uint32_t(int32_t(int16_t(src)) * int32_t(int16_t(dst))) : src * dst;
        c.r[op->rx] = product;
        setLogic<kLong>(c, product);
        return chain(c, op + 1);
    }
};

template <bool Signed>
struct DivideWord {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const uint32_t divisor = readEa<kWord, K>(c, op->src), dividend = c.r[op->rx];
        // The divisions below have no other guard against 0, so they rely on raise not returning.
        if (divisor == 0) raise(c, kDivideByZero);
        uint32_t quotient, remainder;
        if constexpr (Signed) {
            // Divided in 64 bits because 0x80000000 by -1 has no 32-bit quotient and would trap on
            // some hosts; here it gives 2147483648, which the range check turns into V. The 32-bit
            // remainder below is reached only after that check, so it never meets this pair.
            const int64_t q = int64_t(int32_t(dividend)) / int16_t(divisor);
            if (q < -32768 || q > 32767) return setOverflow(c), op + 1;
            quotient = uint32_t(q);
            remainder = uint32_t(int32_t(dividend) % int16_t(divisor));
        } else {
            if (dividend / divisor > 0xFFFF) return setOverflow(c), op + 1;
            quotient = dividend / divisor;
            remainder = dividend % divisor;
        }
        // The remainder takes the dividend's sign, as in C++. The mask keeps a negative quotient's
        // upper bits out of the remainder: -7 / 2 gives quotient 0xFFFD and remainder 0xFFFF, so
        // 0xFFFFFFFD. Unsigned 100000 / 7 is 14285 remainder 5, stored as 0x000537CD.
        c.r[op->rx] = remainder << 16 | (quotient & 0xFFFF);
        // N and Z describe the 16-bit quotient alone, not the whole register.
        setLogic<kWord>(c, quotient & 0xFFFF);
        return chain(c, op + 1);
    }
};

// The extension word: bits 14-12 Dl (Dq), bit 11 signed, bit 10 64-bit, bits 2-0 Dh (Dr).
struct LongForm {
    unsigned low, high;
    bool isSigned, wide;
};
// For example, 0x4405 gives low 4, high 5, unsigned, 64-bit: the D5:D4 pair.
LongForm longForm(uint32_t ext) { return {(ext >> 12) & 7, ext & 7, (ext & 0x800) != 0, (ext & 0x400) != 0}; }

// MULx.L <ea>,Dh:Dl: the whole 64-bit product.
struct MultiplyLong {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const LongForm f = longForm(op->imm);
        const uint32_t src = readEa<kLong, K>(c, op->src), dst = c.r[f.low];
        // The first operand is widened before the multiplication, so the full product is formed;
        // even -2^31 squared is only 2^62 and fits.
        const uint64_t product = f.isSigned ? uint64_t(int64_t(int32_t(src)) * int32_t(dst)) : uint64_t(src) * dst;
        c.r[f.low] = uint32_t(product);
        // Written second, so the high half is what remains if both fields name the same register.
        c.r[f.high] = uint32_t(product >> 32);
        // N is bit 63 and Z needs all 64 bits to be zero, so setLogic on one half would not do. V
        // is 0 because the pair holds every product.
        setNzvc(c, uint32_t(product >> 63), product == 0, 0, 0);
        return chain(c, op + 1);
    }
};

// MULx.L <ea>,Dl, the form compilers emit: the product's low 32 bits, V when they do not hold it.
template <bool Signed>
struct MultiplyLongLow {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        uint32_t &dst = c.r[op->rx];
        const uint32_t src = readEa<kLong, K>(c, op->src);
        uint32_t product;
        bool overflow;
        if constexpr (Signed) {
            int32_t low;
            // The builtin stores the wrapped low 32 bits even when it reports overflow, so the
            // register is written either way: 0x10000 times 0x10000 leaves 0 with V set.
            overflow = __builtin_mul_overflow(int32_t(src), int32_t(dst), &low);
            product = uint32_t(low);
        } else {
            overflow = __builtin_mul_overflow(src, dst, &product);
        }
        dst = product;
        setLogic<kLong>(c, product, overflow ? uint32_t(kFlagV) : 0u);
        return chain(c, op + 1);
    }
};

// DIVS.L and DIVU.L. Sign and dividend width are read from the extension word on every run, where
// DivideWord has the sign fixed by its template parameter.
struct DivideLong {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        const LongForm f = longForm(op->imm);
        const uint32_t divisor = readEa<kLong, K>(c, op->src);
        if (divisor == 0) raise(c, kDivideByZero);
        const uint32_t q = c.r[f.low];
        uint32_t quotient, remainder;
        if (f.isSigned) {
            // 128 bits, because the most negative 64-bit dividend by -1 gives 2^63, which int64_t
            // cannot hold. The range check then rejects it like any other quotient that is too
            // large.
            const __int128 dividend = f.wide ? __int128(int64_t(uint64_t(c.r[f.high]) << 32 | q))
                                             : __int128(int32_t(q));
            const __int128 quot = dividend / int32_t(divisor);
            if (quot < INT32_MIN || quot > INT32_MAX) return setOverflow(c), op + 1;
            quotient = uint32_t(int32_t(quot));
            remainder = uint32_t(int32_t(dividend % int32_t(divisor)));
        } else {
            const uint64_t dividend = f.wide ? uint64_t(c.r[f.high]) << 32 | q : q;
            if (dividend / divisor > 0xFFFFFFFFu) return setOverflow(c), op + 1;
            quotient = uint32_t(dividend / divisor);
            remainder = uint32_t(dividend % divisor);
        }
        if (f.wide || f.high != f.low) c.r[f.high] = remainder; // DIVx.L <ea>,Dq keeps no remainder
        // Stored after the remainder, so the quotient wins when both fields name the same
        // register.
        c.r[f.low] = quotient;
        setLogic<kLong>(c, quotient);
        return chain(c, op + 1);
    }
};

} // namespace

Decoded decodeMulDiv(Decoder &d, uint16_t opcode, Op &op) {
    const unsigned line = opcode >> 12;
    if (line == 4) { // the long forms: the extension word comes before the operand's words
        op.imm = d.word();
        // Bit 15 and bits 9-3 must be zero; 0x4405 passes.
        if (op.imm & 0x83F8) return Decoded::kIllegal;
        if (!decodeEaField(d, opcode, kData, kLong, op.src)) return Decoded::kIllegal;
        const LongForm f = longForm(op.imm);
        if (opcode & 0x40) op.run = KindTable<DivideLong>::of(op.src.kind);
        else if (f.wide) op.run = KindTable<MultiplyLong>::of(op.src.kind);
        else {
            // The register and the sign are settled here, so this handler never unpacks the
            // extension word.
            op.rx = uint8_t(f.low);
            op.run = f.isSigned ? KindTable<MultiplyLongLow<true>>::of(op.src.kind)
                                : KindTable<MultiplyLongLow<false>>::of(op.src.kind);
        }
        return Decoded::kNext;
    }
    if (!decodeEaField(d, opcode, kData, kWord, op.src)) return Decoded::kIllegal;
    op.rx = uint8_t((opcode >> 9) & 7);
    const bool isSigned = opcode & 0x100;
    if (line == 0xC)
        op.run = isSigned ? KindTable<MultiplyWord<true>>::of(op.src.kind)
                          : KindTable<MultiplyWord<false>>::of(op.src.kind);
    else
        op.run = isSigned ? KindTable<DivideWord<true>>::of(op.src.kind)
                          : KindTable<DivideWord<false>>::of(op.src.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
