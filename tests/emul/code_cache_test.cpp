// Code that changes under the CPU: rewritten by the host (and forgotten), by 68k stores, by the
// host services; and more code than the interpreter keeps decoded at once.
#include "code68k.h"
#include "host/emul/gate/emulator_choice.h"
#include "support/tested_cpu.h"

#include <gtest/gtest.h>

#include <vector>

using namespace emultest;

namespace {

class ChangingCode : public ::testing::TestWithParam<host::Options::Cpu> {
  protected:
    void SetUp() override {
        host::arena::map();
        emulator = host::makeEmulator(GetParam());
        regs = freshRegisters(*emulator);
    }
    std::unique_ptr<host::Emulator68k> emulator;
    EmulatorRegisters regs;
};

void put(uint32_t address, const std::vector<uint16_t> &words) {
    uint8_t *p = static_cast<uint8_t *>(host::arena::pointer(address));
    for (uint16_t w : words) *p++ = uint8_t(w >> 8), *p++ = uint8_t(w);
}

} // namespace

// 100 programs of 4002 instructions at one address: far more than the interpreter keeps decoded,
// so it also starts afresh on the way; each run must be the program last written.
TEST_P(ChangingCode, CodeTheHostRewritesRunsAnew) {
    std::vector<uint16_t> words(4002, 0x5280); // addq.l #1,d0
    words.push_back(0x4E75);
    Code68k code(words);
    for (uint16_t k = 0; k < 100; ++k) {
        words[0] = uint16_t(0x7000 | k); // moveq #k,d0
        put(code.address(), words);
        emulator->forgetCode(code.address(), uint32_t(2 * words.size()));
        EXPECT_EQ(call(*emulator, code.address(), 0, regs), k + 4001u) << k;
    }
}

// lea target(pc),a0; move.w d1,(a0); bra.s target; nop; target: moveq #1,d0; rts. The second run stores
// another instruction over one that the first run decoded. (A store into the instruction stream
// right ahead is a matter of the 68020's prefetch, which the documentation leaves open: Unicorn
// still runs what it translated before, the interpreter what was stored.)
TEST_P(ChangingCode, SixtyEightKStoresIntoItsOwnCodeRunAnew) {
    Code68k code{0x41FA, 0x0008, 0x3081, 0x6002, 0x4E71, 0x7001, 0x4E75};
    regs.R[host::D1] = 0x7001;
    EXPECT_EQ(call(*emulator, code.address(), 0, regs), 1u);
    regs.R[host::D1] = 0x7005;
    EXPECT_EQ(call(*emulator, code.address(), 0, regs), 5u);
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangingCode, bothCpus(), cpuParamName);

// lea new(pc),a1; lea target(pc),a0; moveq #2,d0; trap #8 (copy); target: moveq #1,d0; rts;
// new: moveq #7,d0. The host services write data only on Unicorn, which keeps what it translated.
TEST(InterpreterCode, CodeTheServicesWriteRunsAnew) {
    host::arena::map();
    auto emulator = host::makeEmulator(host::Options::Cpu::Interpreter);
    EmulatorRegisters regs = freshRegisters(*emulator);
    Code68k code{0x43FA, 0x000E, 0x41FA, 0x0006, 0x7002, 0x4E48, 0x7001, 0x4E75, 0x7007};
    EXPECT_EQ(call(*emulator, code.address(), 0, regs), 7u);
}

// alloc zero-fills its block rounded up to 16 bytes: code decoded in the padding past the size
// asked for must go too. The block is the lowest free one, placed so that code of the test's own
// follows it: then, zeroed, the old code's place is two `ori.b #0,d0` that run into that code.
TEST(InterpreterCode, CodeInMemoryThatAllocZeroesRunsAnew) {
    host::arena::map();
    auto emulator = host::makeEmulator(host::Options::Cpu::Interpreter);
    EmulatorRegisters regs = freshRegisters(*emulator);
    Code68k alloc{0x7004, 0x4E46, 0x4E75}; // moveq #4,d0; trap #6 (alloc); rts
    // 16-byte blocks until two lie side by side: every free block below them is taken by then.
    std::vector<void *> blocks{host::arena::alloc(16)};
    while (blocks.size() < 100000) {
        blocks.push_back(host::arena::alloc(16));
        if (host::arena::address(blocks.back()) == host::arena::address(blocks[blocks.size() - 2]) + 16) break;
    }
    const uint32_t freed = host::arena::address(blocks[blocks.size() - 2]);
    ASSERT_EQ(host::arena::address(blocks.back()), freed + 16);
    put(freed + 16, {0x7009, 0x4E75}); // moveq #9,d0; rts
    put(freed + 8, {0x7005, 0x4E75});  // moveq #5,d0; rts
    EXPECT_EQ(call(*emulator, freed + 8, 0, regs), 5u);
    host::arena::free(blocks[blocks.size() - 2]);
    blocks.erase(blocks.end() - 2);

    ASSERT_EQ(call(*emulator, alloc.address(), 0, regs), freed);
    EXPECT_EQ(call(*emulator, freed + 8, 0, regs), 9u);
    for (void *block : blocks) host::arena::free(block);
}

// Loops that store over instructions of their own that they have decoded: each pass, and the
// code after the loop, runs what was stored. (Unicorn keeps a translated block whole while it
// runs, so only here.)
TEST(InterpreterCode, LoopsRunWhatTheyStoreIntoThemselves) {
    struct Case {
        const char *name;
        std::vector<uint16_t> words;
        uint32_t d1, d0;
    } cases[] = {
        // moveq #0,d0; moveq #3,d2; lea slot(pc),a0
        // loop: move.w d1,(a0); add.w #0x200,d1; nop; nop; nop; nop
        // slot: addq.l #1,d0 (stored over with addq.l #8, #1, #2, #3 as d1 counts)
        // dbra d2,loop; rts
        {"an instruction ahead in the loop",
         {0x7000, 0x7403, 0x41FA, 0x0010, 0x3081, 0xD27C, 0x0200, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x5280, 0x51CA,
          0xFFEE, 0x4E75},
         0x5080,
         8 + 1 + 2 + 3},
        // moveq #0,d0; moveq #5,d2; lea after(pc),a0
        // loop: move.w d1,(a0)+; dbra d2,loop
        // after: six nops (stored over with addq.l #1,d0); rts
        {"a copy loop over the code after it",
         {0x7000, 0x7405, 0x41FA, 0x0008, 0x30C1, 0x51CA, 0xFFFC, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71,
          0x4E75},
         0x5280,
         6},
        // The same entered at its DBRA (bra.s test before loop:), so that the DBRA is decoded in
        // a block of its own before the loop's instruction: five passes, five nops stored over.
        {"a copy loop entered at its test",
         {0x7000, 0x7405, 0x41FA, 0x000A, 0x6002, 0x30C1, 0x51CA, 0xFFFC, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71,
          0x4E71, 0x4E75},
         0x5280,
         5},
    };
    host::arena::map();
    for (const Case &c : cases) {
        auto emulator = host::makeEmulator(host::Options::Cpu::Interpreter);
        EmulatorRegisters regs = freshRegisters(*emulator);
        Code68k code(c.words);
        regs.R[host::D1] = c.d1;
        EXPECT_EQ(call(*emulator, code.address(), 0, regs), c.d0) << c.name;
    }
}

// One instruction that stores into decoded code and then faults: the next call runs what was
// stored. The code is the arena's last four bytes, so that movem.l d1/d2,(a0) writes it with d1
// and faults on d2, past the end.
TEST(InterpreterCode, CodeStoredByAnInstructionThatFaultsRunsAnew) {
    host::arena::map();
    auto emulator = host::makeEmulator(host::Options::Cpu::Interpreter);
    EmulatorRegisters regs = freshRegisters(*emulator);
    const uint32_t last = host::arena::kEnd - 4;
    put(last, {0x7001, 0x4E75}); // moveq #1,d0; rts
    EXPECT_EQ(call(*emulator, last, 0, regs), 1u);
    Code68k store{0x48D0, 0x0006, 0x4E75}; // movem.l d1/d2,(a0); rts
    regs.R[host::D1] = 0x70054E75;         // moveq #5,d0; rts
    regs.R[host::A0] = last;
    ASSERT_NE(runCode(*emulator, store.address(), 0, regs).fault, nullptr);
    EXPECT_EQ(call(*emulator, last, 0, regs), 5u);
}
