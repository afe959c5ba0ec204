// The decoded code: every instruction decoded once, the first time it runs, into an Op kept in
// address order with the instructions that follow it (a block), so that straight-line code runs
// from one Op to the next without a look-up.
//
//   map     per 4 KiB page of the arena that ever ran code: the Op at each even address
//   lines   per 16 bytes of the arena: 1 when decoded code lies there; a 68k store checks it
//   chunks  the Ops themselves, block after block; when they are all used, everything is
//           decoded afresh
//
// An Op that must not run again (its bytes were written) is left where it is, pointing at a
// handler that decodes its address anew, and taken out of the map; the generation changes, so
// that branches look their targets up again.
#ifndef HOST_EMUL_M68K_CODE_CACHE_H
#define HOST_EMUL_M68K_CODE_CACHE_H

#include "host/emul/interpreter/m68k_cpu.h"

#include <memory>
#include <stdlib.h>
#include <vector>

namespace host::emul::m68k {

// Where the executed instructions are counted, or null (host::countInstructions).
extern uint64_t *g_instructionCounter;

class CodeCache {
  public:
    explicit CodeCache(uint32_t &generation);
    ~CodeCache();
    CodeCache(const CodeCache &) = delete;
    CodeCache &operator=(const CodeCache &) = delete;

    static constexpr unsigned kLineShift = kCodeLineShift;

    const uint8_t *lines() const { return lines_; }
    Op *const *const *pages() const { return pages_; }

    // The Op decoded at pc, or null (also for an odd pc or one outside the arena).
    Op *find(uint32_t pc) const {
        const uint32_t offset = pc - arena::kBase;
        if (offset >= arena::kSize || (offset & 1)) return nullptr;
        Op *const *page = pages_[offset >> kPageShift];
        return page ? page[(offset & kPageMask) >> 1] : nullptr;
    }

    // Decodes the block that starts at pc (even, inside the arena) and returns its first Op.
    Op *decodeBlock(uint32_t pc);

    // Takes out every Op whose bytes overlap [address, address + length). Most calls are for
    // data (the services' stores), far from any code: they end at the first test.
    void forget(uint32_t address, uint64_t length) {
        if (address >= codeEnd_ || uint64_t(address) + length <= codeStart_) return;
        forgetInCode(address, length);
    }

    // A store of `size` bytes at `address` hit a line that holds decoded code: the code of the
    // lines it touched is forgotten.
    void written(uint32_t address, uint32_t size);

  private:
    // Chunks come from calloc: fresh ones are the kernel's zero pages, touched only as Ops are
    // decoded into them (every Op is set whole when it is decoded).
    struct FreeChunk {
        void operator()(Op *chunk) const { free(chunk); }
    };
    static constexpr unsigned kPageShift = kCodePageShift;
    static constexpr uint32_t kPageMask = (1u << kPageShift) - 1;
    static constexpr uint32_t kPages = arena::kSize >> kPageShift;
    static constexpr unsigned kMaxBlock = 256; // Ops in one block, then a link to the next
    static constexpr unsigned kChunkOps = 16384;
    static constexpr unsigned kFirstBackedOps = 2048; // of the first chunk, backed at once
    static constexpr unsigned kMaxChunks = 16;        // 256 Ki Ops, then everything is decoded afresh

    Op &allocate();
    static std::unique_ptr<Op, FreeChunk> newChunk(bool first);
    void startBlock();
    void enter(Op &op);
    void flush();
    void forgetInCode(uint32_t address, uint64_t length);

    uint32_t &generation_;
    Op ***pages_ = nullptr; // kPages maps, null until code lies in the page; untouched ones unbacked
    uint8_t *lines_ = nullptr;
    std::vector<std::unique_ptr<Op, FreeChunk>> chunks_;
    std::vector<Op **> maps_; // every map pages_ holds (and so the heap holds them, for leak checks)
    unsigned chunk_ = 0, used_ = 0;
    // Every Op decoded since the last flush lies in [codeStart_, codeEnd_).
    uint32_t codeStart_ = ~0u, codeEnd_ = 0;
};

} // namespace host::emul::m68k

#endif
