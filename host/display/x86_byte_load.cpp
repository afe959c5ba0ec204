/*
 * Decodes the instruction at a code address into a ByteLoad, then finishes that load with a byte
 * the caller supplies. Decoding reads the registers but changes none; completing writes one
 * general register and then RIP. Both reach the registers through kGreg, which maps the
 * instruction's numbering to the saved slots.
 */
#include "host/display/x86_byte_load.h"

#include <string.h>

namespace host::display {
namespace {

// The saved registers in the encoding's order.
constexpr int kGreg[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                           REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

uint64_t reg(const greg_t *gregs, int number) { return uint64_t(gregs[kGreg[number]]); }

int32_t disp32(const uint8_t *p) {
    int32_t d;
    memcpy(&d, p, 4);
    return d;
}

} // namespace

bool decodeByteLoad(const uint8_t *code, const greg_t *gregs, ByteLoad &load) {
    const uint8_t *p = code;
    bool operand16 = false;
    if (*p == 0x66) {
        operand16 = true;
        ++p;
    }
    uint8_t rex = 0;
    // REX counts only directly before the opcode: a 66 after it fails the opcode test below.
    if ((*p & 0xF0) == 0x40) rex = *p++;
    bool wide = rex & 8;

    load = ByteLoad{};
    if (p[0] == 0x8A) {
        if (operand16) return false;
        load.size = 1;
        p += 1;
    } else if (p[0] == 0x0F && (p[1] == 0xB6 || p[1] == 0xBE)) {
        load.signExtend = p[1] == 0xBE;
        // REX.W beats the 66 prefix, so 66 48 0F B6 has size 8.
        load.size = wide ? 8 : operand16 ? 2 : 4;
        p += 2;
    } else {
        return false;
    }

    uint8_t modrm = *p++;
    unsigned mod = modrm >> 6, rm = modrm & 7;
    load.reg = int(((modrm >> 3) & 7) | (rex & 4 ? 8 : 0));
    if (mod == 3) return false; // a register source: not a load
    // Without REX, numbers 4 to 7 are the high bytes: field 5 is CH, kept as register 1 with
    // highByte set. Any REX, even a plain 0x40, turns them into SPL to DIL.
    if (load.size == 1 && !rex && load.reg >= 4) {
        load.highByte = true; // AH, CH, DH, BH: bits 8-15 of RAX, RCX, RDX, RBX
        load.reg -= 4;
    }

    uint64_t address = 0;
    bool ripRelative = false;
    if (rm == 4) {
        uint8_t sib = *p++;
        unsigned scale = sib >> 6, index = ((sib >> 3) & 7) | (rex & 2 ? 8 : 0), base = (sib & 7) | (rex & 1 ? 8 : 0);
        // Index 4 means no index, but it is tested after REX.X is added, so 12 (R12) still counts.
        if (index != 4) address += reg(gregs, int(index)) << scale;
        // REX.B is masked off here: with mod 0, both 5 and 13 mean a displacement and no base.
        if ((base & 7) == 5 && mod == 0) {
            address += uint64_t(int64_t(disp32(p)));
            p += 4;
        } else {
            address += reg(gregs, int(base));
        }
    } else if (rm == 5 && mod == 0) {
        ripRelative = true;
        address = uint64_t(int64_t(disp32(p)));
        p += 4;
    } else {
        address = reg(gregs, int(rm | (rex & 1 ? 8 : 0)));
    }
    if (mod == 1) {
        address += uint64_t(int64_t(int8_t(*p)));
        p += 1;
    } else if (mod == 2) {
        address += uint64_t(int64_t(disp32(p)));
        p += 4;
    }
    load.length = unsigned(p - code);
    // RIP-relative addresses count from the instruction's end, so the length must be known first:
    // 7 bytes at 0x1000 with displacement 0x10 read 0x1017.
    if (ripRelative) address += uint64_t(gregs[REG_RIP]) + load.length;
    load.address = address;
    return true;
}

void completeByteLoad(const ByteLoad &load, uint8_t value, greg_t *gregs) {
    uint64_t r = reg(gregs, load.reg);
    uint64_t extended = load.signExtend ? uint64_t(int64_t(int8_t(value))) : value;
    switch (load.size) {
    case 1:
        if (load.highByte) r = (r & ~uint64_t(0xFF00)) | uint64_t(value) << 8;
        else r = (r & ~uint64_t(0xFF)) | value;
        break;
    case 2: r = (r & ~uint64_t(0xFFFF)) | (extended & 0xFFFF); break;
    // The mask clears the upper half even after sign extension: 0x80 becomes 0x00000000FFFFFF80.
    case 4: r = extended & 0xFFFFFFFF; break;
    default: r = extended; break;
    }
    gregs[kGreg[load.reg]] = greg_t(r);
    gregs[REG_RIP] += greg_t(load.length);
}

} // namespace host::display
