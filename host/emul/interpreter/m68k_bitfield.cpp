// Bit fields (68020): BFTST BFEXTU BFCHG BFEXTS BFCLR BFFFO BFSET BFINS. A field is 1-32 bits
// counted from the most significant bit: in a data register it wraps around bit 0; in memory the
// offset is signed and the field may touch five bytes, which are read and written one by one.
// N is the field's top bit, Z is set when it is all 0 (BFINS: of the value inserted); V and C
// are cleared.
#include "host/emul/interpreter/m68k_alu.h"
#include "host/emul/interpreter/m68k_decode.h"

namespace host::emul::m68k {
namespace {

enum FieldOp : unsigned { kTst, kExtu, kChg, kExts, kClr, kFfo, kSet, kIns };

struct Field {
    int32_t offset;
    unsigned width; // 1-32
};

Field fieldOf(const Cpu &c, const Op *op) {
    const uint32_t ext = op->imm;
    Field f;
    f.offset = ext & 0x800 ? int32_t(c.r[(ext >> 6) & 7]) : int32_t((ext >> 6) & 31);
    const unsigned width = (ext & 0x20 ? c.r[ext & 7] : ext) & 31;
    f.width = width ? width : 32;
    return f;
}

uint32_t lowBits(unsigned width) { return width == 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// The field's flags; `field` holds `width` bits.
void setFieldFlags(Cpu &c, uint32_t field, unsigned width) { setNzvc(c, (field >> (width - 1)) & 1, field == 0, 0, 0); }

// What the operation stores in place of `field`, if anything, and what it leaves in Dn.
bool apply(Cpu &c, FieldOp o, const Op *op, Field f, uint32_t field, uint32_t &stored) {
    const uint32_t mask = lowBits(f.width);
    uint32_t &dn = c.r[(op->imm >> 12) & 7];
    switch (o) {
    case kTst: setFieldFlags(c, field, f.width); return false;
    case kExtu:
        setFieldFlags(c, field, f.width);
        dn = field;
        return false;
    case kExts:
        setFieldFlags(c, field, f.width);
        dn = f.width == 32 ? field : uint32_t(int32_t(field << (32 - f.width)) >> (32 - f.width));
        return false;
    case kFfo: {
        setFieldFlags(c, field, f.width);
        unsigned i = 0;
        while (i < f.width && !((field >> (f.width - 1 - i)) & 1)) ++i;
        dn = uint32_t(f.offset) + i;
        return false;
    }
    case kChg:
        setFieldFlags(c, field, f.width);
        stored = ~field & mask;
        return true;
    case kClr:
        setFieldFlags(c, field, f.width);
        stored = 0;
        return true;
    case kSet:
        setFieldFlags(c, field, f.width);
        stored = mask;
        return true;
    default:
        stored = dn & mask;
        setFieldFlags(c, stored, f.width);
        return true;
    }
}

template <FieldOp O>
Op *fieldInRegister(Cpu &c, Op *op) {
    const Field f = fieldOf(c, op);
    uint32_t &reg = c.r[op->dst.reg];
    const unsigned rotate = unsigned(f.offset) & 31;
    const uint32_t aligned = rotate ? reg << rotate | reg >> (32 - rotate) : reg; // the field at the top
    const uint32_t field = aligned >> (32 - f.width);
    uint32_t stored;
    if (apply(c, O, op, f, field, stored)) {
        const uint32_t topMask = lowBits(f.width) << (32 - f.width);
        uint32_t updated = (aligned & ~topMask) | (stored << (32 - f.width));
        reg = rotate ? updated >> rotate | updated << (32 - rotate) : updated;
    }
    return chain(c, op + 1);
}

template <FieldOp O>
struct FieldInMemory {
    template <EaKind K>
    static Op *run(Cpu &c, Op *op) {
        if constexpr (kInMemory<K>) {
            const Field f = fieldOf(c, op);
            const uint32_t first = address<K>(c, op->dst) + uint32_t(f.offset >> 3);
            const unsigned bit = unsigned(f.offset) & 7, bytes = (bit + f.width + 7) / 8;
            uint64_t window = 0;
            for (unsigned i = 0; i < bytes; ++i) window = window << 8 | read<kByte>(c, first + i);
            const unsigned below = 8 * bytes - bit - f.width;
            const uint32_t field = uint32_t(window >> below) & lowBits(f.width);
            uint32_t stored;
            if (apply(c, O, op, f, field, stored)) {
                window = (window & ~(uint64_t(lowBits(f.width)) << below)) | uint64_t(stored) << below;
                for (unsigned i = bytes; i-- > 0; window >>= 8) write<kByte>(c, first + i, uint32_t(window));
            }
        }
        return chain(c, op + 1);
    }
};

template <FieldOp O>
Handler fieldHandler(EaKind kind) {
    return kind == kDn ? fieldInRegister<O> : KindTable<FieldInMemory<O>>::of(kind);
}

} // namespace

Decoded decodeBitField(Decoder &d, uint16_t opcode, Op &op) {
    const FieldOp o = FieldOp((opcode >> 8) & 7);
    op.imm = d.word();
    if (op.imm & 0x8000) return Decoded::kIllegal;
    const bool writes = o == kChg || o == kClr || o == kSet || o == kIns;
    if (!decodeEaField(d, opcode, kModeDn | (writes ? kControlAlterable : kControl), kByte, op.dst))
        return Decoded::kIllegal;
    static constexpr Handler (*kHandlers[8])(EaKind) = {fieldHandler<kTst>,  fieldHandler<kExtu>, fieldHandler<kChg>,
                                                        fieldHandler<kExts>, fieldHandler<kClr>,  fieldHandler<kFfo>,
                                                        fieldHandler<kSet>,  fieldHandler<kIns>};
    op.run = kHandlers[o](op.dst.kind);
    return Decoded::kNext;
}

} // namespace host::emul::m68k
