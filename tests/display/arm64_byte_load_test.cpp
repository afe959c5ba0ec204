// The 64-bit ARM byte loads as the CIA-A handler decodes them, on any CPU: the instruction words
// as the GNU assembler encodes the instructions in each case's text, the address and the result
// as the architecture defines them.
#include "host/display/arm64_byte_load.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::display::arm64::ByteLoad;
using host::display::arm64::Registers;

// Both halves are nonzero, so a load into a W register that fails to clear the upper 32 bits
// cannot pass for the expected 0xBE.
constexpr uint64_t kBefore = 0x1122334455667788; // every register before the load
constexpr uint64_t kPc = 0x400000;

// Number 31 stands for SP here, as in a load's base field, and goes to regs.sp because the x
// registers end at x30. A negative number leaves every register at its filler value.
Registers registersWith(int reg, uint64_t value) {
    Registers regs;
    for (uint64_t &x : regs.x) x = kBefore;
    regs.sp = 0x7ff000;
    regs.pc = kPc;
    if (reg == 31) regs.sp = value;
    else if (reg >= 0) regs.x[reg] = value;
    return regs;
}

// Each case runs in two steps without touching memory: decodeByteLoad works out the address from
// the word and the registers, then completeByteLoad is handed the byte and updates the registers.
// The base and index values are chosen so that every form arrives at 0xBFE001.
TEST(Arm64ByteLoad, EachFormReadsWhereTheArchitectureSaysAndLoadsAsItDoes) {
    struct Case {
        const char *text;
        uint32_t word;
        int base;           // the base register (31: SP), holding `baseValue`
        uint64_t baseValue; // ...
        int index;          // an offset register, holding `indexValue`; -1: none
        // The 32-bit index forms have upper halves that would spoil the address if used: uxtw
        // takes 1 from 0xFFFFFFFF00000001, and sxtw takes -1 from 0x00000000FFFFFFFF, giving
        // 0xBFE002 - 1 = 0xBFE001.
        uint64_t indexValue;
        uint64_t address;
        int rt;             // destination (31: the zero register)
        // 0xBE has its top bit set, so sign extension shows: ldrsb gives 0xFFFFFFFFFFFFFFBE in an
        // X register, but 0xFFFFFFBE with a cleared upper half in a W register.
        uint64_t after;     // the destination after loading 0xBE
        // Differs from `baseValue` only with writeback. Post-index `[x12], #-1` reads at 0xBFE001
        // and leaves 0xBFE000; pre-index `[x14, #16]!` adds first, so 0xBFDFF1 becomes both the
        // address and the new base, 0xBFE001.
        uint64_t baseAfter; // the base after the load
    } cases[] = {
        {"ldrb w0, [x1]", 0x39400020, 1, 0xBFE001, -1, 0, 0xBFE001, 0, 0xBE, 0xBFE001},
        {"ldrb w2, [x3, #4095]", 0x397ffc62, 3, 0xBFD002, -1, 0, 0xBFE001, 2, 0xBE, 0xBFD002},
        {"ldrsb x4, [x5, #1]", 0x398004a4, 5, 0xBFE000, -1, 0, 0xBFE001, 4, 0xFFFFFFFFFFFFFFBE, 0xBFE000},
        {"ldrsb w6, [sp, #16]", 0x39c043e6, 31, 0xBFDFF1, -1, 0, 0xBFE001, 6, 0xFFFFFFBE, 0xBFDFF1},
        {"ldurb w7, [x8, #-15]", 0x385f1107, 8, 0xBFE010, -1, 0, 0xBFE001, 7, 0xBE, 0xBFE010},
        {"ldursb x9, [x10, #255]", 0x388ff149, 10, 0xBFDF02, -1, 0, 0xBFE001, 9, 0xFFFFFFFFFFFFFFBE, 0xBFDF02},
        {"ldrb w11, [x12], #-1", 0x385ff58b, 12, 0xBFE001, -1, 0, 0xBFE001, 11, 0xBE, 0xBFE000},
        {"ldrb w13, [x14, #16]!", 0x38410dcd, 14, 0xBFDFF1, -1, 0, 0xBFE001, 13, 0xBE, 0xBFE001},
        {"ldrsb x15, [x16], #2", 0x3880260f, 16, 0xBFE001, -1, 0, 0xBFE001, 15, 0xFFFFFFFFFFFFFFBE, 0xBFE003},
        {"ldrb w17, [x18, x19]", 0x38736a51, 18, 0xBFE000, 19, 1, 0xBFE001, 17, 0xBE, 0xBFE000},
        {"ldrb w20, [x21, w22, uxtw]", 0x38764ab4, 21, 0xBFE000, 22, 0xFFFFFFFF00000001, 0xBFE001, 20, 0xBE, 0xBFE000},
        {"ldrsb w23, [x24, w25, sxtw]", 0x38f9cb17, 24, 0xBFE002, 25, 0x00000000FFFFFFFF, 0xBFE001, 23, 0xFFFFFFBE,
         0xBFE002},
        {"ldrb w26, [x27, x28, lsl #0]", 0x387c7b7a, 27, 0xBFE000, 28, 1, 0xBFE001, 26, 0xBE, 0xBFE000},
        {"ldrb w0, [x1, x2, sxtx]", 0x3862e820, 1, 0xBFE002, 2, ~uint64_t(0), 0xBFE001, 0, 0xBE, 0xBFE002},
        {"ldtrb w0, [x1, #3]", 0x38403820, 1, 0xBFDFFE, -1, 0, 0xBFE001, 0, 0xBE, 0xBFDFFE},
        {"ldrb wzr, [x0]", 0x3940001f, 0, 0xBFE001, -1, 0, 0xBFE001, 31, 0, 0xBFE001},
        {"ldarb w1, [x2]", 0x08dffc41, 2, 0xBFE001, -1, 0, 0xBFE001, 1, 0xBE, 0xBFE001},
        {"ldaprb w3, [x4]", 0x38bfc083, 4, 0xBFE001, -1, 0, 0xBFE001, 3, 0xBE, 0xBFE001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Registers regs = registersWith(c.base, c.baseValue);
        if (c.index >= 0) regs.x[c.index] = c.indexValue;
        ByteLoad load;
        // Fatal, because without a successful decode there is no load to complete; a failure also
        // ends the test before the remaining cases.
        ASSERT_TRUE(host::display::arm64::decodeByteLoad(c.word, regs, load));
        EXPECT_EQ(load.address, c.address) << std::hex << load.address;
        EXPECT_FALSE(host::display::arm64::isStore(c.word));

        // Only the destination, the base and the pc are altered in this copy, so the comparison
        // below also catches a write to any unrelated register.
        Registers want = regs;
        // A load to the zero register discards its byte. No case uses one register as both
        // destination and base, which would make the base assignment below overwrite the loaded
        // value.
        if (c.rt != 31) want.x[c.rt] = c.after;
        if (c.base == 31) want.sp = c.baseAfter;
        else want.x[c.base] = c.baseAfter;
        // Instructions are four bytes long, so execution resumes behind the completed load.
        want.pc = kPc + 4;
        host::display::arm64::completeByteLoad(load, 0xBE, regs);
        for (int r = 0; r < 31; ++r) EXPECT_EQ(regs.x[r], want.x[r]) << "x" << r << " " << std::hex << regs.x[r];
        EXPECT_EQ(regs.sp, want.sp);
        EXPECT_EQ(regs.pc, want.pc);
    }
}

// The decoder must refuse wider loads, pairs and stores alike, while isStore judges the word
// separately. An atomic such as ldaddb counts as a store although it also loads a byte.
TEST(Arm64ByteLoad, OtherAccessesAreLeftAloneAndStoresKnown) {
    struct Case {
        const char *text;
        uint32_t word;
        bool store;
    } cases[] = {
        {"strb w0, [x1]", 0x39000020, true},
        {"ldrh w0, [x1]", 0x79400020, false},
        {"ldr w0, [x1]", 0xb9400020, false},
        {"str x0, [x1]", 0xf9000020, true},
        {"stp x0, x1, [x2]", 0xa9000440, true},
        {"ldp x0, x1, [x2]", 0xa9400440, false},
        {"ldaddb w0, w1, [x2] (writes too)", 0x38200041, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // No address is expected here, so no register needs a particular value.
        Registers regs = registersWith(-1, 0);
        ByteLoad load;
        EXPECT_FALSE(host::display::arm64::decodeByteLoad(c.word, regs, load));
        EXPECT_EQ(host::display::arm64::isStore(c.word), c.store);
    }
}

} // namespace
