// Hand-made cases with the results the 68020's documentation gives, for what random sequences
// reach poorly, and the fixed rows of what the differential test found. Each runs on the
// interpreter and, where Unicorn 2.0.1 can run it, on Unicorn: a row marked as a departure shows
// that Unicorn does something else (if Unicorn ever agrees, the row says so and needs changing).
#include "cpu_runner.h"

#include <gtest/gtest.h>

using namespace cputest;

namespace {

enum class Unicorn {
    kSame,    // Unicorn gives the documented result too
    kDeparts, // Unicorn gives another result (the note says which)
    kCannot,  // Unicorn cannot run it (it hangs or aborts the process)
};

struct Bytes {
    uint32_t offset; // into the scratch block
    std::vector<uint8_t> bytes;
};

struct Row {
    const char *name;
    std::vector<uint16_t> body;
    std::vector<std::pair<int, uint32_t>> regs; // registers on entry (0-7 D, 8-15 A); others 0
    uint8_t ccr;                                // on entry
    std::vector<Bytes> memory;                  // scratch bytes on entry; others 0
    std::vector<std::pair<int, uint32_t>> want; // registers after
    uint8_t ccrMask, ccrWant;                   // the flags that are defined, and their values
    std::vector<Bytes> wantMemory;
    std::string fault; // else: the report's first line, "@n" the PC of body word n
    Unicorn unicorn;
    const char *note = "";
    std::string alsoInReport = ""; // more text the report must hold
};

constexpr uint8_t kAll = 0x1F, kNone = 0;

std::string hex8(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%08x", v);
    return text;
}
constexpr uint32_t kLastByte = 0x1FFFFFFF; // of the arena

class Cases : public ::testing::Test {
  protected:
    Machines machines;
    uint32_t S(uint32_t offset) const { return machines.layout().scratch() + offset; }
    uint32_t pcOf(size_t word) const { return machines.layout().code() + 10 + 2 * uint32_t(word); }

    Sequence sequenceOf(const Row &row) const {
        Sequence s = frameSequence(machines.layout(), row.body, row.ccr);
        for (auto [reg, value] : row.regs) s.regs[reg] = value;
        for (const Bytes &b : row.memory)
            for (size_t i = 0; i < b.bytes.size(); ++i) s.scratch[b.offset + i] = b.bytes[i];
        return s;
    }

    // "" when the run is what the row documents, else what differs.
    std::string check(const Row &row, const Isolated &run) const {
        if (!row.fault.empty()) {
            if (run.completed) return "completed without a fault";
            std::string want = "68k fault: " + row.fault;
            if (size_t at = want.find('@'); at != std::string::npos) { // @n or @n+k
                size_t used = 0;
                uint32_t pc = pcOf(std::stoul(want.substr(at + 1), &used));
                if (want.size() > at + 1 + used && want[at + 1 + used] == '+')
                    pc += std::stoul(want.substr(at + 2 + used));
                char text[16];
                snprintf(text, sizeof text, "0x%08x", pc);
                want = want.substr(0, at) + text;
            }
            if (run.report.find(want) == std::string::npos || run.report.find(row.alsoInReport) == std::string::npos)
                return "report:\n" + run.report + "wanted: " + want + " ... " + row.alsoInReport;
            return "";
        }
        if (!run.completed) return "faulted:\n" + run.report;
        std::string differences;
        char line[128];
        for (auto [reg, value] : row.want)
            if (run.outcome.regs[reg] != value) {
                snprintf(line, sizeof line, "%c%d = 0x%08x, documented 0x%08x\n", reg < 8 ? 'D' : 'A', reg % 8,
                         run.outcome.regs[reg], value);
                differences += line;
            }
        if ((run.outcome.ccr & row.ccrMask) != (row.ccrWant & row.ccrMask)) {
            snprintf(line, sizeof line, "CCR = 0x%02x, documented 0x%02x (mask 0x%02x)\n", run.outcome.ccr, row.ccrWant,
                     row.ccrMask);
            differences += line;
        }
        for (const Bytes &b : row.wantMemory)
            for (size_t i = 0; i < b.bytes.size(); ++i)
                if (run.outcome.scratch[b.offset + i] != b.bytes[i]) {
                    snprintf(line, sizeof line, "byte +0x%zx = 0x%02x, documented 0x%02x\n", b.offset + i,
                             run.outcome.scratch[b.offset + i], b.bytes[i]);
                    differences += line;
                }
        return differences;
    }

    // The rows are laid out by hand, a case to a line or two (clang-format is off around them).
    void runRows(const std::vector<Row> &rows) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            const Sequence s = sequenceOf(row);
            const std::string interpreter = check(row, runIsolated(machines, Backend::kInterpreter, s));
            EXPECT_EQ(interpreter, "") << "the interpreter departs from the documented result";
            if (row.unicorn == Unicorn::kCannot) continue;
            const std::string unicorn = check(row, runIsolated(machines, Backend::kUnicorn, s));
            if (row.unicorn == Unicorn::kSame) EXPECT_EQ(unicorn, "") << "Unicorn departs";
            else EXPECT_NE(unicorn, "") << "Unicorn now gives the documented result: " << row.note;
        }
    }
};

} // namespace

TEST_F(Cases, Division) {
    // clang-format off
    runRows({
        {"divu.w by zero", {0x7200, 0x80C1}, {{0, 100}}, 0, {}, {}, 0, 0, {}, "division by zero at PC @1", Unicorn::kSame},
        {"divs.w by zero", {0x7200, 0x81C1}, {{0, 100}}, 0, {}, {}, 0, 0, {}, "division by zero at PC @1", Unicorn::kSame},
        {"divs.l by zero", {0x7200, 0x4C41, 0x0800}, {{0, 100}}, 0, {}, {}, 0, 0, {}, "division by zero at PC @1",
         Unicorn::kSame},
        // the quotient does not fit 16 bits: V set, C cleared, the register unchanged (N, Z undefined)
        {"divu.w overflow", {0x80FC, 0x0001}, {{0, 0x00100000}}, 0x10, {}, {{0, 0x00100000}}, 0x13, 0x12, {}, "",
         Unicorn::kSame},
        // 0x80000000 / -1, the one division whose quotient the host's division cannot hold either
        {"divs.w overflow", {0x81FC, 0xFFFF}, {{0, 0x80000000}}, 0, {}, {{0, 0x80000000}}, 0x13, 0x02, {}, "",
         Unicorn::kSame},
        {"divsl.l overflow", {0x4C7C, 0x0801, 0xFFFF, 0xFFFF}, {{0, 0x80000000}, {1, 0x12345678}}, 0, {},
         {{0, 0x80000000}, {1, 0x12345678}}, 0x13, 0x02, {}, "", Unicorn::kDeparts,
         "Unicorn gives the wrapped quotient, a remainder of 0 and V clear"},
        {"divs.l 64-bit overflow of -2^63 by -1", {0x4C7C, 0x0C01, 0xFFFF, 0xFFFF}, {{0, 0}, {1, 0x80000000}}, 0, {},
         {{0, 0}, {1, 0x80000000}}, 0x13, 0x02, {}, "", Unicorn::kSame},
        // -7 / 2: quotient -3, remainder -1 (the dividend's sign)
        {"divs.w signs", {0x81FC, 0x0002}, {{0, 0xFFFFFFF9}}, 0, {}, {{0, 0xFFFFFFFD}}, kAll, 0x08, {}, "",
         Unicorn::kSame},
        // 2^32 / 2 = 2^31: too big for a signed quotient, fits an unsigned one
        {"divs.l 64-bit overflow", {0x4C7C, 0x0C01, 0x0000, 0x0002}, {{0, 0}, {1, 1}}, 0, {}, {{0, 0}, {1, 1}}, 0x13,
         0x02, {}, "", Unicorn::kSame},
        {"divu.l 64-bit", {0x4C7C, 0x0401, 0x0000, 0x0002}, {{0, 0}, {1, 1}}, 0, {}, {{0, 0x80000000}, {1, 0}}, kAll,
         0x08, {}, "", Unicorn::kSame},
        {"divul.l remainder", {0x4C7C, 0x0001, 0x0000, 0x0007}, {{0, 100}}, 0, {}, {{0, 14}, {1, 2}}, kAll, 0, {}, "",
         Unicorn::kSame},
    });
    // clang-format on
}

TEST_F(Cases, MultiplyLongToOneRegister) {
    // mulx.l d1,d0: the low 32 bits of the product; V when they do not hold it (then N and Z are
    // of no use and not checked); C cleared, X kept
    // clang-format off
    runRows({
        {"muls.l -3*5", {0x4C01, 0x0800}, {{0, 0xFFFFFFFD}, {1, 5}}, 0x11, {}, {{0, 0xFFFFFFF1}, {1, 5}}, kAll, 0x18, {},
         "", Unicorn::kSame},
        {"muls.l 2^16*2^16 overflows", {0x4C01, 0x0800}, {{0, 0x10000}, {1, 0x10000}}, 0, {}, {{0, 0}}, 0x13, 0x02, {},
         "", Unicorn::kSame},
        {"muls.l 2^15*2^16 overflows the sign", {0x4C01, 0x0800}, {{0, 0x8000}, {1, 0x10000}}, 0, {},
         {{0, 0x80000000}}, 0x13, 0x02, {}, "", Unicorn::kSame},
        {"mulu.l 2^15*2^16 fits", {0x4C01, 0x0000}, {{0, 0x8000}, {1, 0x10000}}, 0x10, {}, {{0, 0x80000000}}, kAll,
         0x18, {}, "", Unicorn::kSame},
        {"mulu.l (2^32-1)*2 overflows", {0x4C01, 0x0000}, {{0, 0xFFFFFFFF}, {1, 2}}, 0x01, {}, {{0, 0xFFFFFFFE}}, 0x13,
         0x02, {}, "", Unicorn::kSame},
        {"muls.l d1,d1 squares", {0x4C01, 0x1800}, {{1, 0xFFFFFF00}}, 0, {}, {{1, 0x10000}}, kAll, 0x00, {}, "",
         Unicorn::kSame},
    });
    // clang-format on
}

TEST_F(Cases, Check) {
    // clang-format off
    runRows({
        // in range: no exception (the flags are undefined)
        {"chk.w in range", {0x41BC, 0x000A}, {{0, 10}}, 0, {}, {{0, 10}}, 0x10, 0, {}, "", Unicorn::kSame},
        {"chk.w negative", {0x41BC, 0x000A}, {{0, 0xFFFF}}, 0, {}, {}, 0, 0, {}, "CHK out of bounds at PC @0",
         Unicorn::kDeparts, "Unicorn reports the PC of the next instruction"},
        {"chk.l above", {0x413C, 0x0000, 0x000A}, {{0, 11}}, 0, {}, {}, 0, 0, {}, "CHK out of bounds at PC @0",
         Unicorn::kDeparts, "Unicorn reports the PC of the next instruction"},
    });
    // clang-format on
}

TEST_F(Cases, MovemWithTheBaseRegisterInTheList) {
    // clang-format off
    runRows({
        // -(A0): the 68020 stores A0 less the size of one transfer (the 68000 stored it unchanged)
        {"movem.l d0/a0,-(a0)", {0x48E0, 0x8080}, {{0, 0x11223344}, {8, S(0x1000)}}, 0, {}, {{8, S(0xFF8)}}, kNone, 0,
         {{0xFF8, {0x11, 0x22, 0x33, 0x44}}, {0xFFC, {uint8_t(S(0xFFC) >> 24), uint8_t(S(0xFFC) >> 16),
                                                      uint8_t(S(0xFFC) >> 8), uint8_t(S(0xFFC))}}},
         "", Unicorn::kSame},
        // (A0)+: words sign-extended; A0 ends past the last word, whatever was loaded into it
        {"movem.w (a0)+,d0/a0", {0x4C98, 0x0101}, {{8, S(0x1000)}}, 0, {{0x1000, {0x80, 0x01, 0x12, 0x34}}},
         {{0, 0xFFFF8001}, {8, S(0x1004)}}, kNone, 0, {}, "", Unicorn::kSame},
    });
    // clang-format on
}

// Loops of one step and a DBRA, and a word subtraction tested by a branch: the interpreter
// runs each pair as one operation.
TEST_F(Cases, PairsThatRunAsOne) {
    // clang-format off
    runRows({
        // loop: move.b (a0)+,(a1); adda.l d1,a1; dbra d2,loop
        {"a column of bytes", {0x1298, 0xD3C1, 0x51CA, 0xFFFA}, {{1, 4}, {2, 2}, {8, S(0)}, {9, S(0x20)}}, 0,
         {{0, {1, 2, 3}}}, {{2, 0xFFFF}, {8, S(3)}, {9, S(0x2C)}}, kAll, 0, {{0x20, {1, 0, 0, 0, 2, 0, 0, 0, 3}}},
         "", Unicorn::kSame},
        // loop: move.w (a0)+,(a1)+; dbra d2,loop
        {"a copy of words", {0x32D8, 0x51CA, 0xFFFC}, {{2, 2}, {8, S(0)}, {9, S(0x20)}}, 0, {{0, {1, 2, 3, 4, 5, 6}}},
         {{2, 0xFFFF}, {8, S(6)}, {9, S(0x26)}}, kAll, 0, {{0x20, {1, 2, 3, 4, 5, 6}}}, "", Unicorn::kSame},
        // loop: move.l d0,(a1); addq.l #4,a1; dbra d2,loop
        {"a fill of longs", {0x2280, 0x5889, 0x51CA, 0xFFFA}, {{0, 0x11223344}, {2, 1}, {9, S(0x20)}}, 0, {},
         {{2, 0xFFFF}, {9, S(0x28)}}, kAll, 0, {{0x20, {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44}}}, "",
         Unicorn::kSame},
        // sub.w d1,d0; beq.s +2; moveq #1,d3; nop
        {"sub.w equal, taken", {0x9041, 0x6702, 0x7601, 0x4E71}, {{0, 0x10005}, {1, 5}}, 0, {}, {{0, 0x10000}, {3, 0}},
         kAll, 0x04, {}, "", Unicorn::kSame},
        {"sub.w borrow, not taken", {0x9041, 0x6702, 0x7601, 0x4E71}, {{0, 5}, {1, 6}}, 0, {}, {{0, 0xFFFF}, {3, 1}},
         kAll, 0x10, {}, "", Unicorn::kSame}, // X from the borrow; moveq clears the rest
        // subi.w #5,d0; bcs.s +2; moveq #1,d3; nop
        {"subi.w borrow, taken", {0x0440, 0x0005, 0x6502, 0x7601, 0x4E71}, {{0, 0x10003}}, 0, {},
         {{0, 0x1FFFE}, {3, 0}}, kAll, 0x19, {}, "", Unicorn::kSame},
        {"subi.w no borrow, not taken", {0x0440, 0x0005, 0x6502, 0x7601, 0x4E71}, {{0, 0x10007}}, 0, {},
         {{0, 0x10002}, {3, 1}}, kAll, 0x00, {}, "", Unicorn::kSame},
    });
    // clang-format on
}

TEST_F(Cases, BitFieldsAcrossALongBoundary) {
    const std::vector<uint8_t> pattern = {0x12, 0x34, 0x56, 0x78, 0x9A};
    // clang-format off
    runRows({
        {"bfextu (a0){28:8}", {0xE9D0, 0x0708}, {{8, S(0x1000)}}, 0, {{0x1000, pattern}}, {{0, 0x89}}, kAll, 0x08, {},
         "", Unicorn::kSame},
        {"bfins d1,(a0){30:4}", {0xEFD0, 0x1784}, {{1, 0xF}, {8, S(0x1000)}}, 0, {{0x1000, pattern}}, {}, kAll, 0x08,
         {{0x1000, {0x12, 0x34, 0x56, 0x7B, 0xDA}}}, "", Unicorn::kSame},
        // in a register the field wraps from bit 0 to bit 31
        {"bfextu d2{28:8}", {0xE9C2, 0x0708}, {{2, 0x12345678}}, 0, {}, {{0, 0x81}}, kAll, 0x08, {}, "",
         Unicorn::kSame},
        // a negative offset in memory reaches the bytes before the operand's address
        {"bfffo (a0){d3:8}", {0xEDD0, 0x08C8}, {{3, 0xFFFFFFFC}, {8, S(0x1000)}}, 0, {{0xFFF, {0xF0, 0x30}}}, {{0, 2}},
         kAll, 0, {}, "", Unicorn::kSame},
        // BFFFO answers the offset as the instruction gives it plus the bit's place in the field
        {"bfffo d2{d3:24} negative offset", {0xEDC2, 0x08D8}, {{2, 0x00010000}, {3, 0xFFFFFFF8}}, 0, {}, {{0, 15}},
         kAll, 0, {}, "", Unicorn::kDeparts, "Unicorn adds the offset modulo 32 (47)"},
    });
    // clang-format on
}

TEST_F(Cases, DecimalWithExtendSet) {
    // clang-format off
    runRows({
        {"abcd 19+29+X", {0xC101}, {{0, 0x19}, {1, 0x29}}, 0x14, {}, {{0, 0x49}}, 0x15, 0x00, {}, "", Unicorn::kSame},
        // a zero result leaves Z as it was
        {"abcd 99+00+X", {0xC101}, {{0, 0x99}, {1, 0x00}}, 0x14, {}, {{0, 0x00}}, 0x15, 0x15, {}, "", Unicorn::kSame},
        {"sbcd 00-00-X", {0x8101}, {{0, 0x00}, {1, 0x00}}, 0x10, {}, {{0, 0x99}}, 0x15, 0x11, {}, "", Unicorn::kSame},
        {"nbcd 0-X", {0x4800}, {{0, 0x00}}, 0x10, {}, {{0, 0x99}}, 0x15, 0x11, {}, "", Unicorn::kSame},
        // 45 + 54 + X = 100: 00 and a carry; Z stays clear
        {"abcd -(a0),-(a1)", {0xC308}, {{8, S(0x1001)}, {9, S(0x1101)}}, 0x10, {{0x1000, {0x45}}, {0x1100, {0x54}}},
         {{8, S(0x1000)}, {9, S(0x1100)}}, 0x15, 0x11, {{0x1100, {0x00}}}, "", Unicorn::kSame},
    });
    // clang-format on
}

TEST_F(Cases, MisalignedAccesses) {
    // clang-format off
    runRows({
        {"move.l (a0) at an odd address", {0x2010}, {{8, S(0x1001)}}, 0, {{0x1000, {0x00, 0x11, 0x22, 0x33, 0x44}}},
         {{0, 0x11223344}}, kAll, 0, {}, "", Unicorn::kSame},
        {"move.l d1,(a0) and move.w d1,(3,a0)", {0x2081, 0x3141, 0x0003}, {{1, 0xA1B2C3D4}, {8, S(0x1001)}}, 0, {}, {},
         kNone, 0, {{0x1001, {0xA1, 0xB2, 0xC3, 0xC3, 0xD4}}}, "", Unicorn::kSame},
        {"move.w -(a0) at an odd address", {0x3020}, {{8, S(0x1003)}}, 0, {{0x1001, {0xBE, 0xEF}}},
         {{0, 0xBEEF}, {8, S(0x1001)}}, kAll, 0x08, {}, "", Unicorn::kSame},
    });
    // clang-format on
}

TEST_F(Cases, TheLastByteOfTheArena) {
    // clang-format off
    runRows({
        {"byte read", {0x1039, 0x1FFF, 0xFFFF}, {{0, 0x12345678}}, 0, {}, {{0, 0x12345600}}, kAll, 0x04, {}, "",
         Unicorn::kSame},
        {"word read across the end", {0x3039, 0x1FFF, 0xFFFF}, {}, 0, {}, {}, 0, 0, {},
         "read of 2 bytes at 0x1fffffff, outside the arena", Unicorn::kDeparts,
         "Unicorn reports the part past the end: read of 2 bytes at 0x20000000"},
        {"long write across the end", {0x23C0, 0x1FFF, 0xFFFE}, {}, 0, {}, {}, 0, 0, {},
         "write of 4 bytes at 0x1ffffffe, outside the arena", Unicorn::kDeparts,
         "Unicorn reports the part past the end: write of 1 bytes at 0x20000000"},
    });
    // clang-format on
}

// What Unicorn 2.0.1 does not carry: PACK, UNPK, CHK2, CMP2, RTR, TRAPV, TRAPcc, BKPT and line F.
TEST_F(Cases, InstructionsUnicornLacks) {
    // clang-format off
    runRows({
        {"pack d0,d1,#0", {0x8340, 0x0000}, {{0, 0x1234}, {1, 0xFFFFFFFF}}, 0x1F, {}, {{1, 0xFFFFFF24}}, kAll, 0x1F,
         {}, "", Unicorn::kDeparts, "Unicorn decodes PACK without its adjustment word"},
        {"pack d0,d1,#$0102", {0x8340, 0x0102}, {{0, 0x0E0F}}, 0, {}, {{1, 0xF1}}, kAll, 0, {}, "", Unicorn::kDeparts,
         "Unicorn decodes PACK without its adjustment word"},
        {"unpk d0,d1,#$3030", {0x8380, 0x3030}, {{0, 0x79}, {1, 0xAAAAAAAA}}, 0, {}, {{1, 0xAAAA3739}}, kAll, 0, {}, "",
         Unicorn::kDeparts, "Unicorn decodes UNPK without its adjustment word"},
        {"pack -(a0),-(a1),#0", {0x8348, 0x0000}, {{8, S(0x1002)}, {9, S(0x1101)}}, 0, {{0x1000, {0x05, 0x07}}},
         {{8, S(0x1000)}, {9, S(0x1100)}}, kNone, 0, {{0x1100, {0x57}}}, "", Unicorn::kDeparts,
         "Unicorn decodes PACK without its adjustment word"},
        {"unpk -(a0),-(a1),#$3030", {0x8388, 0x3030}, {{8, S(0x1001)}, {9, S(0x1102)}}, 0, {{0x1000, {0x42}}},
         {{8, S(0x1000)}, {9, S(0x1100)}}, kNone, 0, {{0x1100, {0x34, 0x32}}}, "", Unicorn::kDeparts,
         "Unicorn decodes UNPK without its adjustment word"},
        // bounds 2..8 (bytes): inside, on a bound, outside
        {"cmp2.b inside", {0x00D0, 0x1000}, {{1, 5}, {8, S(0x1000)}}, 0, {{0x1000, {2, 8}}}, {}, 0x15, 0x00, {}, "",
         Unicorn::kDeparts, "Unicorn takes CMP2 for an illegal instruction"},
        {"cmp2.b on the upper bound", {0x00D0, 0x1000}, {{1, 8}, {8, S(0x1000)}}, 0, {{0x1000, {2, 8}}}, {}, 0x15, 0x04,
         {}, "", Unicorn::kDeparts, "Unicorn takes CMP2 for an illegal instruction"},
        {"cmp2.b outside", {0x00D0, 0x1000}, {{1, 9}, {8, S(0x1000)}}, 0x10, {{0x1000, {2, 8}}}, {}, 0x15, 0x11, {}, "",
         Unicorn::kDeparts, "Unicorn takes CMP2 for an illegal instruction"},
        // signed bounds -5..5: 0xFB is inside, 0x06 outside; An is compared whole, the bounds sign-extended
        {"cmp2.b signed bounds", {0x00D0, 0x1000}, {{1, 0xFB}, {8, S(0x1000)}}, 0, {{0x1000, {0xFB, 0x05}}}, {}, 0x15,
         0x04, {}, "", Unicorn::kDeparts, "Unicorn takes CMP2 for an illegal instruction"},
        {"cmp2.w an", {0x02D0, 0x9000}, {{8, S(0x1000)}, {9, 0xFFFFFFFE}}, 0, {{0x1000, {0xFF, 0xF0, 0x00, 0x10}}}, {},
         0x15, 0x00, {}, "", Unicorn::kDeparts, "Unicorn takes CMP2 for an illegal instruction"},
        {"chk2.b outside", {0x00D0, 0x1800}, {{1, 9}, {8, S(0x1000)}}, 0, {{0x1000, {2, 8}}}, {}, 0, 0, {},
         "CHK out of bounds at PC @0", Unicorn::kDeparts, "Unicorn takes CHK2 for an illegal instruction"},
        // pea target(pc); move.w #$1F,-(sp); rtr; target: moveq #1,d0
        {"rtr", {0x487A, 0x0008, 0x3F3C, 0x001F, 0x4E77, 0x7001}, {}, 0, {}, {{0, 1}}, 0x10, 0x10, {}, "",
         Unicorn::kDeparts, "Unicorn takes RTR for an illegal instruction"},
        {"trapv with V set", {0x44FC, 0x0002, 0x4E76}, {}, 0, {}, {}, 0, 0, {}, "TRAPcc/TRAPV at PC @2",
         Unicorn::kDeparts, "Unicorn takes TRAPV for an illegal instruction"},
        {"trapv with V clear", {0x4E76, 0x7001}, {}, 0, {}, {{0, 1}}, kNone, 0, {}, "", Unicorn::kDeparts,
         "Unicorn takes TRAPV for an illegal instruction"},
        {"trapt", {0x50FC}, {}, 0, {}, {}, 0, 0, {}, "TRAPcc/TRAPV at PC @0", Unicorn::kCannot, "Unicorn hangs"},
        {"trapf.w, traphi.l", {0x51FA, 0x1234, 0x52FB, 0x1234, 0x5678, 0x7001}, {}, 0x01, {}, {{0, 1}}, kNone, 0, {},
         "", Unicorn::kCannot, "Unicorn hangs"},
        {"bkpt", {0x4848}, {}, 0, {}, {}, 0, 0, {}, "illegal instruction at PC @0", Unicorn::kCannot,
         "Unicorn hangs"},
        {"line F", {0xF200, 0x0000}, {}, 0, {}, {}, 0, 0, {}, "line-F instruction at PC @0", Unicorn::kCannot,
         "Unicorn aborts the process"},
    });
    // clang-format on
}

// Where Unicorn 2.0.1 runs an instruction otherwise than the documentation says.
TEST_F(Cases, UnicornDepartures) {
    // clang-format off
    runRows({
        {"rte in user mode", {0x4E73}, {}, 0, {}, {}, 0, 0, {}, "privilege violation at PC @0", Unicorn::kSame},
        // lea (1,pc),a0; jmp (a0): instructions lie at even addresses
        {"jump to an odd address", {0x41FA, 0x0001, 0x4ED0}, {}, 0, {}, {}, 0, 0, {}, "address error at PC @1+1",
         Unicorn::kDeparts, "Unicorn fetches the instruction at the odd address"},
        {"an addressing mode the instruction lacks", {0x3FFF}, {}, 0, {}, {}, 0, 0, {}, "illegal instruction at PC @0",
         Unicorn::kDeparts, "Unicorn raises an address error"},
        // a byte through -(A7) or (A7)+ moves A7 by two (the code starts with A7 4 below the set's:
        // the return address)
        // (A7) holds the return address here, whose first byte is 0x10
        {"cas.b d0,d1,(a7)+", {0x0ADF, 0x0040}, {{0, 0x10}, {1, 0x22}, {15, S(0x3804)}}, 0, {}, {{15, S(0x3802)}},
         kAll, 0x04, {{0x3800, {0x22}}}, "", Unicorn::kDeparts, "Unicorn moves A7 by one"},
        {"addx.b -(a0),-(a7)", {0xDF08}, {{8, S(0x1001)}, {15, S(0x3804)}}, 0x10, {{0x1000, {0x01}}, {0x37FE, {0x02}}},
         {{15, S(0x37FE)}}, kAll, 0x00, {{0x37FE, {0x04}}}, "", Unicorn::kDeparts, "Unicorn moves A7 by one"},
        {"lsr.w (a0)", {0xE2D0}, {{8, S(0x1000)}}, 0, {{0x1000, {0x80, 0x81}}}, {}, kAll, 0x11, {{0x1000, {0x40, 0x40}}},
         "", Unicorn::kDeparts, "Unicorn shifts the sign bit in"},
        {"asl.w (a0) sets V", {0xE1D0}, {{8, S(0x1000)}}, 0, {{0x1000, {0x80, 0x81}}}, {}, kAll, 0x13,
         {{0x1000, {0x01, 0x02}}}, "", Unicorn::kDeparts, "Unicorn leaves V clear"},
        // the operand is fetched, so (A0)+ has stepped, before CHK raises its exception
        {"chk.w (a0)+ raising", {0x4198}, {{0, 20}, {8, S(0x1000)}}, 0, {{0x1000, {0x00, 0x0A}}}, {}, 0, 0, {},
         "CHK out of bounds at PC @0", Unicorn::kDeparts, "Unicorn leaves A0 as it was", "A0=" + hex8(S(0x1002))},
        // 0x9DEA1A9E - 0x8F206DBB: no borrow, no overflow, so HI holds and the flags stay X alone
        // (the differential test found it: both references took the other side of the BHI)
        {"cmpm.l, move from ccr, then bvs and bhi", {0xB18B, 0x42C7, 0x6900, 0x0002, 0x6202, 0x7201},
         {{8, S(0x1100)}, {11, S(0x1000)}}, 0x10,
         {{0x1000, {0x8F, 0x20, 0x6D, 0xBB}}, {0x1100, {0x9D, 0xEA, 0x1A, 0x9E}}},
         {{1, 0}, {7, 0x10}, {8, S(0x1104)}, {11, S(0x1004)}}, kAll, 0x10, {}, "", Unicorn::kDeparts,
         "after MOVE from CCR, Unicorn (and qemu-m68k) recompute the compare's flags wrongly at BVS: X N C"},
        {"cmp.l, move from ccr, then svs", {0xB280, 0x42C7, 0x59C6}, {{0, 0x8F206DBB}, {1, 0x9DEA1A9E}, {6, 0xFF}},
         0x10, {}, {{6, 0}, {7, 0x10}}, kAll, 0x10, {}, "", Unicorn::kDeparts,
         "after MOVE from CCR, Unicorn (and qemu-m68k) recompute the compare's flags wrongly at SVS: X N C"},
        // lea 4(a7),a7 (over the return address); unlk a7: the long word pulled from the stack
        // ends in A7 (An is written after SP, as for any other An). The differential test found
        // it in random words.
        {"unlk a7", {0x4FEF, 0x0004, 0x4E5F}, {{15, S(0x1000)}}, 0, {{0x1000, {0x12, 0x34, 0x56, 0x78}}}, {{15, 0x12345678}}, kNone, 0,
         {}, "", Unicorn::kDeparts, "Unicorn (and qemu-m68k) write SP last: A7 = its old value + 4"},
        {"the report's SR holds the condition codes", {0x44FC, 0x001F, 0x4AFC}, {}, 0, {}, {}, 0, 0, {},
         "illegal instruction at PC @2", Unicorn::kDeparts, "Unicorn 2.0.1 reads SR without them", "SR=001f"},
    });
    // clang-format on
}
