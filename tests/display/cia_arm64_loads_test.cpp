// Each way 64-bit ARM code can load CIA-A's byte into a register, run for real on the counted
// way (under qemu-aarch64 in the cross build).
#include "cia_loads.h"
#include "display_fixture.h"

#include "host/display/cia.h"

#include <hardware/cia.h>

namespace {

constexpr uint64_t kBefore = 0x1122334455667788; // x0's value before the load

// x1 = `base`, x2 = `index`, x0 = kBefore; runs `load` and gives x0 after.
#define PORT_LOAD(name, base, index, load)                                                                             \
    uint64_t name() {                                                                                                  \
        uint64_t out;                                                                                                  \
        asm volatile("mov x0, %1\n\tmov x1, %2\n\tmov x2, %3\n\t" load "\n\tmov %0, x0"                                \
                     : "=r"(out)                                                                                       \
                     : "r"(kBefore), "r"(uint64_t(base)), "r"(uint64_t(index))                                         \
                     : "x0", "x1", "x2", "memory");                                                                    \
        return out;                                                                                                    \
    }

PORT_LOAD(ldrbBase, 0xBFE001, 0, "ldrb w0, [x1]")
PORT_LOAD(ldrbIntoItsBase, 0, 0, "mov x0, x1\n\tmovz x0, #0xe001\n\tmovk x0, #0xbf, lsl #16\n\tldrb w0, [x0]")
PORT_LOAD(ldrsbX, 0xBFE001, 0, "ldrsb x0, [x1]")
PORT_LOAD(ldrsbW, 0xBFE001, 0, "ldrsb w0, [x1]")
PORT_LOAD(ldrbOffset, 0xBFE000, 0, "ldrb w0, [x1, #1]")
PORT_LOAD(ldurbNegative, 0xBFE002, 0, "ldurb w0, [x1, #-1]")
PORT_LOAD(ldrbPostIndex, 0xBFE001, 0, "ldrb w0, [x1], #1")
PORT_LOAD(ldrbPreIndex, 0xBFDFF1, 0, "ldrb w0, [x1, #16]!")
PORT_LOAD(ldrbRegister, 0xBFE000, 1, "ldrb w0, [x1, x2]")
PORT_LOAD(ldrsbRegisterSxtw, 0xBFE002, 0xFFFFFFFF, "ldrsb x0, [x1, w2, sxtw]")
PORT_LOAD(ldarb, 0xBFE001, 0, "ldarb w0, [x1]")

TEST_F(DisplayTest, EachByteLoadOfThePortLeavesTheRegisterAsTheCpuWould) {
    struct Case {
        const char *form;
        uint64_t (*load)();
        uint64_t up, down; // x0 after the load with the button up (0xFE) / down (0xBE)
    } cases[] = {
        {"ldrb w0, [x1]", ldrbBase, 0xFE, 0xBE},
        {"ldrb w0, [x0]", ldrbIntoItsBase, 0xFE, 0xBE},
        {"ldrsb x0, [x1]", ldrsbX, 0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFBE},
        {"ldrsb w0, [x1]", ldrsbW, 0xFFFFFFFE, 0xFFFFFFBE},
        {"ldrb w0, [x1, #1]", ldrbOffset, 0xFE, 0xBE},
        {"ldurb w0, [x1, #-1]", ldurbNegative, 0xFE, 0xBE},
        {"ldrb w0, [x1], #1", ldrbPostIndex, 0xFE, 0xBE},
        {"ldrb w0, [x1, #16]!", ldrbPreIndex, 0xFE, 0xBE},
        {"ldrb w0, [x1, x2]", ldrbRegister, 0xFE, 0xBE},
        {"ldrsb x0, [x1, w2, sxtw]", ldrsbRegisterSxtw, 0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFBE},
        {"ldarb w0, [x1]", ldarb, 0xFE, 0xBE},
    };
    for (bool down : {false, true}) {
        start(countedReads(down));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.form) + (down ? ", button down" : ", button up"));
            unsigned long reads = host::display::cia::reads();
            uint64_t after = c.load();
            EXPECT_EQ(after, down ? c.down : c.up) << std::hex << after;
            EXPECT_EQ(host::display::cia::reads(), reads + 1);
        }
        stop();
    }
}

// The base written back by the pre- and post-index forms.
TEST_F(DisplayTest, IndexedByteLoadsOfThePortWriteTheirBaseBack) {
    start(countedReads(false));
    uint64_t post = 0xBFE001, pre = 0xBFDFF1, value;
    asm volatile("ldrb %w0, [%1], #3" : "=&r"(value), "+r"(post) : : "memory");
    EXPECT_EQ(value, 0xFEu);
    EXPECT_EQ(post, 0xBFE004u);
    asm volatile("ldrb %w0, [%1, #16]!" : "=&r"(value), "+r"(pre) : : "memory");
    EXPECT_EQ(value, 0xFEu);
    EXPECT_EQ(pre, 0xBFE001u);
    EXPECT_EQ(host::display::cia::reads(), 2u);
}

// A read that is not a byte load cannot be answered here: the port goes on with plain reads,
// right values and no count, and says so, rather than ending the program.
TEST_F(DisplayTest, AReadThatIsNotAByteLoadLeavesThePortPlain) {
    start(countedReads(false));
    uint64_t base = 0xBFE000, half;
    asm volatile("ldrh %w0, [%1]" : "=r"(half) : "r"(base) : "memory");
    EXPECT_EQ(half >> 8, 0xFEu) << std::hex << half; // little-endian: 0xBFE001 is the high byte
    EXPECT_FALSE(host::display::cia::counting());
    EXPECT_EQ(host::display::cia::reads(), 0u);
    host::display::cia::setMouseButton(true);
    EXPECT_EQ(*(volatile UBYTE *)CIAA_PRA_ADDRESS, 0xBE);
}

} // namespace
