// ASL ASR LSL LSR ROL ROR ROXL ROXR: on a data register (by 1-8, or by a register modulo 64)
// and on a word in memory (by 1).
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

// The values equal the two-bit type field of the opcode, which decodeShift switches on directly,
// so their order must not change.
enum ShiftType : unsigned { kArithmetic, kLogical, kRotateExtend, kRotate };

// The result and the flags of shifting the S-byte `value` by `count` (0-63).
template <ShiftType T, bool Left, Size S>
uint32_t shift(Cpu &c, uint32_t value, unsigned count) {
    // `value` must have no bits above the operand width n, or right shifts and rotations would
    // bring them into the result.
    constexpr unsigned n = 8 * S;
    uint32_t result = value, carry = 0, overflow = 0;
    if constexpr (T == kRotateExtend) {
        // X and the operand form a ring of n + 1 bits, so a byte returns to its start after 9
        // steps, not 8. With k = 0 the operand stays and C still takes the value of X.
        const unsigned k = count % (n + 1);
        carry = c.x;
        if (k != 0) {
            // X sits above the operand, and a right turn by k is done as a left turn by n + 1 - k.
            // Byte 0x80 with X = 0, turned left by 1, becomes 0x100: result 0, with X and C 1.
            const uint64_t wide = uint64_t(c.x) << n | value, all = (uint64_t(1) << (n + 1)) - 1;
            const unsigned left = Left ? k : n + 1 - k;
            const uint64_t rotated = ((wide << left) | (wide >> (n + 1 - left))) & all;
            result = uint32_t(rotated) & kMask<S>;
            carry = uint32_t(rotated >> n) & 1;
        }
        c.x = carry;
    } else if (count != 0) {
        if constexpr (T == kRotate) {
            // A multiple of n leaves the value alone but still sets C from its edge bit: ROL.B of
            // 0x81 by 8 gives 0x81 and C = 1. The test on k also avoids a shift by 32, which is
            // undefined in C++.
            const unsigned k = count % n;
            if (k)
                result = Left ? (value << k | value >> (n - k)) & kMask<S> : (value >> k | value << (n - k)) & kMask<S>;
            carry = Left ? result & 1 : result >> (n - 1);
        } else if constexpr (Left) {
            // Counts reach 63, and C++ does not define a 32-bit shift by 32 or more, so these are
            // answered apart.
            result = count >= n ? 0 : (value << count) & kMask<S>;
            // The last bit out is bit n - count. At count = n that is bit 0, so byte 0x81 shifted
            // by 8 gives C = 1, and by 9 gives 0.
            carry = count > n ? 0 : (value >> (n - count)) & 1;
            if constexpr (T == kArithmetic) {
                if (count >= n) {
                    overflow = value != 0;
                } else { // the sign bit changed: the top count + 1 bits were not all alike
                    // Byte 0x40 by 1: top is 1, neither 0 nor 3, so V is set. Byte 0xC0 by 1: top
                    // is 3, so V stays clear. For a long by 31 the expression wraps to 0xFFFFFFFF,
                    // which is the mask needed.
                    const uint32_t top = value >> (n - 1 - count);
                    overflow = top != 0 && top != (uint32_t(2) << count) - 1;
                }
            }
        } else if constexpr (T == kArithmetic) {
            // Shifting the sign-extended value brings in copies of the sign: byte 0x81 by 1
            // becomes 0xC0 with C = 1. From count n on, result and carry are nothing but the sign.
            const int32_t sign = signExtend<S>(value);
            result = uint32_t(count >= n ? sign >> (n - 1) : sign >> count) & kMask<S>;
            carry = count >= n ? uint32_t(sign < 0) : (value >> (count - 1)) & 1;
        } else {
            result = count >= n ? 0 : value >> count;
            carry = count > n ? 0 : (value >> (count - 1)) & 1;
        }
        // ROL and ROR leave X alone, and so does a zero count, which never gets here.
        if constexpr (T != kRotate) c.x = carry;
    }
    setLogic<S>(c, result, overflow << 1 | carry);
    return result;
}

// The register form; RegisterCount: the count is Dx modulo 64, else op->imm.
template <ShiftType T, bool Left, Size S, bool RegisterCount>
Op *shiftRegister(Cpu &c, Op *op) {
    // The count is read before the write, so a register may shift itself.
    const unsigned count = RegisterCount ? c.r[op->ry] & 63 : op->imm;
    setLow<S>(c.r[op->rx], shift<T, Left, S>(c, c.r[op->rx] & kMask<S>, count));
    return chain(c, op + 1);
}

template <ShiftType T, bool Left>
struct ShiftMemory {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        modifyEa<kWord, K>(c, op->dst, [&](uint32_t value) { return shift<T, Left, kWord>(c, value, 1); });
        return chain(c, op + 1);
    }
};

// Turns the run-time size and count source into template arguments, so the chosen handler tests
// neither while it runs.
template <ShiftType T, bool Left>
Handler registerHandler(Size size, bool registerCount) {
    if (registerCount)
        return size == kByte   ? shiftRegister<T, Left, kByte, true>
               : size == kWord ? shiftRegister<T, Left, kWord, true>
                               : shiftRegister<T, Left, kLong, true>;
    return size == kByte   ? shiftRegister<T, Left, kByte, false>
           : size == kWord ? shiftRegister<T, Left, kWord, false>
                           : shiftRegister<T, Left, kLong, false>;
}

template <ShiftType T>
Handler byDirection(bool left, Size size, bool registerCount) {
    return left ? registerHandler<T, true>(size, registerCount) : registerHandler<T, false>(size, registerCount);
}

template <ShiftType T>
Handler memoryByDirection(bool left, EaKind kind) {
    return left ? KindTable<ShiftMemory<T, true>>::of(kind) : KindTable<ShiftMemory<T, false>>::of(kind);
}

} // namespace

Decoded decodeShift(Decoder &d, uint16_t opcode, Op &op) {
    const bool left = opcode & 0x100;
    if (((opcode >> 6) & 3) == 3) { // memory, by one
        // With size field 3, bit 11 marks the bit field instructions, such as BFEXTU (0xE9C1),
        // which are not shifts.
        if (opcode & 0x800) return Decoded::kIllegal;
        if (!decodeEaField(d, opcode, kMemoryAlterable, kWord, op.dst)) return Decoded::kIllegal;
        switch ((opcode >> 9) & 3) {
        case kArithmetic: op.run = memoryByDirection<kArithmetic>(left, op.dst.kind); break;
        case kLogical: op.run = memoryByDirection<kLogical>(left, op.dst.kind); break;
        case kRotateExtend: op.run = memoryByDirection<kRotateExtend>(left, op.dst.kind); break;
        default: op.run = memoryByDirection<kRotate>(left, op.dst.kind); break;
        }
        return Decoded::kNext;
    }
    Size size;
    // Cannot meet size 3, which was handled above as the memory form, so the result needs no
    // check.
    sizeField((opcode >> 6) & 3, size);
    const bool registerCount = opcode & 0x20;
    const unsigned countField = (opcode >> 9) & 7;
    op.rx = uint8_t(opcode & 7);
    op.ry = uint8_t(countField);
    // The same field serves both forms: a register number in ry, or an immediate count where 0
    // stands for 8. The handler reads just one of the two.
    op.imm = countField ? countField : 8;
    switch ((opcode >> 3) & 3) {
    case kArithmetic: op.run = byDirection<kArithmetic>(left, size, registerCount); break;
    case kLogical: op.run = byDirection<kLogical>(left, size, registerCount); break;
    case kRotateExtend: op.run = byDirection<kRotateExtend>(left, size, registerCount); break;
    default: op.run = byDirection<kRotate>(left, size, registerCount); break;
    }
    return Decoded::kNext;
}

} // namespace host::emul::m68k
