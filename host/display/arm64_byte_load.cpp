#include "host/display/arm64_byte_load.h"

namespace host::display::arm64 {
namespace {

// The base register's value: 31 is SP here.
uint64_t base(const Registers &regs, int n) { return n == 31 ? regs.sp : regs.x[n]; }

// Register 31 as an offset register is the zero register.
uint64_t offsetRegister(const Registers &regs, int n) { return n == 31 ? 0 : regs.x[n]; }

int64_t signExtend9(uint32_t field) { return int64_t(int32_t(field << 23) >> 23); }

// Bits 23:22 of the byte loads: 01 LDRB (W), 10 LDRSB to X, 11 LDRSB to W.
bool destinationOf(uint32_t opc, ByteLoad &load) {
    if (opc == 0) return false; // STRB
    load.signExtend = opc != 1;
    load.wide = opc == 2;
    return true;
}

} // namespace

bool decodeByteLoad(uint32_t word, const Registers &regs, ByteLoad &load) {
    load = ByteLoad{};
    load.rt = int(word & 31);
    load.rn = int((word >> 5) & 31);
    uint64_t b = base(regs, load.rn);
    uint32_t opc = (word >> 22) & 3;

    if ((word & 0xFFFFFC00) == 0x08DFFC00 || (word & 0xFFFFFC00) == 0x38BFC000) { // LDARB, LDAPRB
        load.address = b;
        return true;
    }
    if ((word & 0xFF000000) == 0x39000000) { // unsigned 12-bit offset
        if (!destinationOf(opc, load)) return false;
        load.address = b + ((word >> 10) & 0xFFF);
        return true;
    }
    if ((word & 0xFF200000) == 0x38000000) { // 9-bit signed offset: unscaled, post-, pre-index
        if (!destinationOf(opc, load)) return false;
        int64_t offset = signExtend9((word >> 12) & 0x1FF);
        switch ((word >> 10) & 3) {
        case 0: // LDURB
        case 2: // LDTRB: the same at EL0
            load.address = b + uint64_t(offset);
            return true;
        case 1: // post-index
            load.address = b;
            break;
        default: // pre-index
            load.address = b + uint64_t(offset);
            break;
        }
        load.writeback = true;
        load.newBase = b + uint64_t(offset);
        return true;
    }
    if ((word & 0xFF200C00) == 0x38200800) { // register offset
        if (!destinationOf(opc, load)) return false;
        uint64_t m = offsetRegister(regs, int((word >> 16) & 31));
        switch ((word >> 13) & 7) {
        case 2: m = uint32_t(m); break;                   // UXTW
        case 3: break;                                    // LSL (by 0 or 0 for a byte)
        case 6: m = uint64_t(int64_t(int32_t(m))); break; // SXTW
        case 7: break;                                    // SXTX
        default: return false;                            // unallocated
        }
        load.address = b + m;
        return true;
    }
    return false;
}

void completeByteLoad(const ByteLoad &load, uint8_t value, Registers &regs) {
    if (load.writeback) {
        if (load.rn == 31) regs.sp = load.newBase;
        else regs.x[load.rn] = load.newBase;
    }
    if (load.rt != 31) {
        uint64_t v = load.signExtend ? uint64_t(int64_t(int8_t(value))) : value;
        regs.x[load.rt] = load.wide ? v : uint32_t(v);
    }
    regs.pc += 4;
}

bool isStore(uint32_t word) {
    if ((word & 0x0A000000) != 0x08000000) return false; // not a load or store
    bool loadBit = word & (1u << 22);
    if ((word & 0x38000000) != 0x38000000) return !loadBit; // pairs, exclusives: the L bit
    if (word & (1u << 26)) return !loadBit;                 // SIMD registers: opc 01 and 11 load
    bool atomic = !(word & 0x01000000) && (word & 0x00200C00) == 0x00200000;
    if (atomic) return !(word & 0x8000); // LDADD and kin read and write; LDAPR only reads
    return ((word >> 22) & 3) == 0;      // STR; LDR, LDRS* load
}

} // namespace host::display::arm64
