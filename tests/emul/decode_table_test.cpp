// The interpreter's decoder against an independent table of the 68020's instructions: the cross
// toolchain's disassembler. Every opcode word, with zero extension words, is an instruction for
// both or for neither.
#include "host/emul/interpreter/m68k_decode.h"
#include "host/exec/arena.h"
#include "support/file_io.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace m68k = host::emul::m68k;

namespace {

// Each opcode in a slot of its own: the opcode, five zero words, then NOPs, on which the
// disassembler is back in step by the next slot whatever the opcode took.
constexpr unsigned kSlotWords = 14;
constexpr uint32_t kBase = 0x10000000;

// What we carry differently on purpose, and why.
bool skipped(unsigned opcode) {
    return (opcode & 0xF000) == 0xF000    // line F: coprocessors; there is none, every word raises line F
           || (opcode & 0xF000) == 0xA000 // line A: not instructions, its own exception
           || opcode == 0x4AFC            // ILLEGAL: an instruction whose work is the exception
           || (opcode & 0xFFC0) == 0x06C0 // CALLM, RTM: not carried (illegal instruction)
           || (opcode & 0xFFF8) == 0x4848 // BKPT: the 68020 takes it as illegal without a debugger
           // the disassembler's own slips: a compiler's switch marker, SUBQ.B to An (bytes never
           // go to an address register)
           || opcode == 0x4AFD || (opcode & 0xF1F8) == 0x5108;
}

} // namespace

TEST(DecodeTable, AgreesWithTheDisassemblerOnEveryOpcode) {
    ScratchDir scratch;
    Bytes bytes;
    for (unsigned opcode = 0; opcode < 0x10000; ++opcode) {
        const uint16_t words[kSlotWords] = {uint16_t(opcode), 0,      0,      0,      0,      0,      0x4E71,
                                            0x4E71,           0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71};
        for (uint16_t w : words) bytes.insert(bytes.end(), {uint8_t(w >> 8), uint8_t(w)});
    }
    const std::string path = scratch.write("opcodes.bin", bytes);
    char base[16];
    snprintf(base, sizeof base, "0x%x", kBase);
    const ProcessResult listing = runProcess(
        {M68K_OBJDUMP, "-D", "-z", "-b", "binary", "-m", "m68k:68020", std::string("--adjust-vma=") + base, path});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;

    // The disassembler's verdict for each slot's first word.
    std::vector<int> known(0x10000, -1); // 1 an instruction, 0 not
    std::istringstream in(listing.out);
    std::string line;
    while (std::getline(in, line)) {
        char *end = nullptr;
        const unsigned long address = strtoul(line.c_str(), &end, 16);
        if (!end || *end != ':' || address < kBase) continue;
        const unsigned long offset = address - kBase;
        if (offset % (2 * kSlotWords)) continue;
        known[offset / (2 * kSlotWords)] = line.find(".short") == std::string::npos;
    }

    host::arena::map();
    void *block = host::arena::alloc(64);
    const uint32_t at = host::arena::address(block);
    uint8_t *p = static_cast<uint8_t *>(block);
    unsigned disagreements = 0;
    for (unsigned opcode = 0; opcode < 0x10000; ++opcode) {
        if (skipped(opcode)) continue;
        ASSERT_NE(known[opcode], -1) << "no listing line for opcode " << std::hex << opcode;
        for (unsigned i = 0; i < kSlotWords; ++i) p[2 * i] = p[2 * i + 1] = 0;
        p[0] = uint8_t(opcode >> 8), p[1] = uint8_t(opcode);
        m68k::Decoder decoder(at);
        m68k::Op op;
        const bool instruction = m68k::decodeInstruction(decoder, op) != m68k::Decoded::kIllegal;
        if (instruction != bool(known[opcode]) && ++disagreements <= 40)
            ADD_FAILURE() << "opcode " << std::hex << opcode << ": "
                          << (instruction ? "an instruction for the interpreter, not for the disassembler"
                                          : "an instruction for the disassembler, not for the interpreter");
    }
    EXPECT_EQ(disagreements, 0u);
    host::arena::free(block);
}
