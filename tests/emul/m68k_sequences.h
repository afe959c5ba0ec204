// Random 68020 instruction sequences for the differential test: a seeded generator that encodes
// instructions directly, and the frame a sequence runs in.
//
// The frame, in one arena block (Layout below):
//   scratch  16 KiB: pointers (first 256 bytes, never written), then data, then the stack
//   code     prologue, the sequence, epilogue, subroutines
//   results  the CCR and A7 the epilogue stores, and A7 as it was on entry
//
//   prologue  move.l a7,(entrySp).l; move.w #ccr,ccr
//   epilogue  move.w ccr,(ccr).l; move.l a7,(exitSp).l; movea.l (entrySp).l,a7; addq.l #4,a7;
//             jmp (sentinel).l    (the return address on the stack may have been written over)
//
// Memory operands stay in the scratch block: A0-A3 (and A7, the stack) are base registers that
// only (An)+ and -(An) move, by amounts the generator bounds; D6 and D7 hold small indexes. In
// a register sequence there are no bases and every register but A7 is free. Operands that the
// architecture defines only for some values (decimal digits) are loaded just before; flags it
// leaves undefined are saved into a data register with those bits masked, which also defines
// them again, so no undefined flag reaches a later instruction.
#ifndef TESTS_EMUL_M68K_SEQUENCES_H
#define TESTS_EMUL_M68K_SEQUENCES_H

#include <stdint.h>
#include <string>
#include <vector>

namespace cputest {

// Addresses of the frame inside its block.
struct Layout {
    uint32_t block = 0; // 256 KiB
    uint32_t scratch() const { return block + 0x10000; }
    static constexpr uint32_t kScratchSize = 0x4000;
    static constexpr uint32_t kPointerZone = 0x100;
    uint32_t code() const { return block + 0x20000; } // with 64 KiB of readable memory on either side
    static constexpr uint32_t kCodeSize = 0x1000;
    uint32_t results() const { return block + 0x30000; }
    uint32_t ccrSlot() const { return results(); }
    uint32_t entrySpSlot() const { return results() + 2; }
    uint32_t exitSpSlot() const { return results() + 6; }
};

struct Sequence {
    std::vector<uint16_t> code;   // the whole program: prologue to subroutines
    uint32_t regs[16] = {};       // D0-D7, A0-A7 on entry
    std::vector<uint8_t> scratch; // the scratch block's bytes on entry
    std::string listing;          // one line per instruction, for messages
    bool randomWords = false;     // words of any value, not instructions made to measure
};

// The frame around hand-made instructions: registers 0 and scratch bytes 0 on entry, A7 in the
// scratch block's stack.
Sequence frameSequence(const Layout &layout, const std::vector<uint16_t> &body, uint16_t ccr);

// Sequence `index` of the run seeded with `seed`: the same bytes for the same pair. With `cut`,
// only its first `cut` instructions (to find the one where two backends part).
Sequence generateSequence(const Layout &layout, uint64_t seed, uint64_t index, int cut = -1);

} // namespace cputest

#endif
