#include "host/emul/interpreter/m68k_code_cache.h"

#include "host/emul/interpreter/m68k_decode.h"
#include "host/emul/interpreter/m68k_fusion.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>

namespace host::emul::m68k {

uint64_t *g_instructionCounter = nullptr;

namespace {

constexpr unsigned kLongestInstruction = 22; // MOVE with two full-format operands and 32-bit displacements

// An Op whose bytes were written: decode its address anew.
Op *decodeAgain(Cpu &c, Op *op) { return c.host->lookup(c, op->pc); }

// The end of a block that runs into another one (or into its length limit).
Op *continueAt(Cpu &c, Op *op) { return chainTaken(c, jumpToTarget(c, op)); }

} // namespace

CodeCache::CodeCache(uint32_t &generation) : generation_(generation) {
    // Untouched pages of the page table and the line map stay unbacked: a start-up pays only
    // for the pages near code, not for clearing half a megabyte it never reads.
    void *pages = mmap(nullptr, kPages * sizeof(Op **), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void *lines = mmap(nullptr, arena::kSize >> kLineShift, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED || lines == MAP_FAILED) {
        if (pages != MAP_FAILED) munmap(pages, kPages * sizeof(Op **));
        if (lines != MAP_FAILED) munmap(lines, arena::kSize >> kLineShift);
        throw std::bad_alloc(); // the platform's top reports low memory
    }
    pages_ = static_cast<Op ***>(pages);
    lines_ = static_cast<uint8_t *>(lines);
}

CodeCache::~CodeCache() {
    for (Op **map : maps_) delete[] map;
    munmap(pages_, kPages * sizeof(Op **));
    munmap(lines_, arena::kSize >> kLineShift);
}

Op &CodeCache::allocate() { return chunks_[chunk_].get()[used_++]; }

std::unique_ptr<Op, CodeCache::FreeChunk> CodeCache::newChunk(bool first) {
    Op *chunk = static_cast<Op *>(calloc(kChunkOps, sizeof(Op)));
    if (!chunk) throw std::bad_alloc(); // the platform's top reports low memory
#ifdef MADV_POPULATE_WRITE
    // A start decodes a couple of thousand Ops: their pages backed in one call cost half of
    // taking them one fault at a time. (A kernel that refuses leaves the faults as before.)
    if (first) {
        constexpr uintptr_t kPage = 4096;
        const uintptr_t from = (reinterpret_cast<uintptr_t>(chunk) + kPage - 1) & ~(kPage - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(chunk) + kFirstBackedOps * sizeof(Op)) & ~(kPage - 1);
        if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    }
#else
    (void)first;
#endif
    return std::unique_ptr<Op, FreeChunk>(chunk);
}

// A block never crosses chunks: its Ops must follow one another.
void CodeCache::startBlock() {
    if (chunks_.empty()) chunks_.push_back(newChunk(true));
    if (used_ + kMaxBlock + 1 <= kChunkOps) return;
    if (chunk_ + 1 == kMaxChunks) {
        flush();
        return;
    }
    ++chunk_;
    used_ = 0;
    if (chunk_ == chunks_.size()) chunks_.push_back(newChunk(false));
}

// Every line marked lies in a page that has a map: forget() looks at those pages only.
void CodeCache::enter(Op &op) {
    const uint32_t offset = op.pc - arena::kBase;
    const uint32_t last = offset + op.length - 1 < arena::kSize ? offset + op.length - 1 : arena::kSize - 1;
    for (uint32_t page = offset >> kPageShift; page <= last >> kPageShift; ++page)
        if (!pages_[page]) {
            pages_[page] = new Op *[1u << (kPageShift - 1)]();
            maps_.push_back(pages_[page]);
        }
    pages_[offset >> kPageShift][(offset & kPageMask) >> 1] = &op;
    if (op.pc < codeStart_) codeStart_ = op.pc;
    if (op.pc + op.length > codeEnd_) codeEnd_ = op.pc + op.length;
    for (uint32_t line = offset >> kLineShift; line <= last >> kLineShift; ++line) lines_[line] = 1;
}

Op *CodeCache::decodeBlock(uint32_t pc) {
    startBlock();
    Op *first = nullptr, *previous = nullptr;
    for (unsigned n = 0;; ++n) {
        Op &op = allocate();
        if (!first) first = &op;
        Decoder decoder(pc);
        const bool ends = decodeInstruction(decoder, op) != Decoded::kNext;
        enter(op);
        if (previous && !g_instructionCounter) {
            if (Handler fused = fuseWithBranch(previous->run, branchCondition(op.run))) previous->run = fused;
            else if (Handler loop = fuseWithDecrement(previous->run, op.run, false)) previous->run = loop;
        }
        previous = &op;
        pc += op.length;
        if (ends) break;
        if (n + 1 >= kMaxBlock || !arena::contains(pc, 2) || find(pc)) {
            Op &link = allocate();
            link = Op{};
            link.run = continueAt;
            link.pc = link.target = pc;
            if (Op *next = find(pc); next && !g_instructionCounter)
                if (Handler loop = fuseWithDecrement(op.run, next->run, true)) op.run = loop;
            break;
        }
    }
    return first;
}

void CodeCache::forgetInCode(uint32_t address, uint64_t length) {
    const uint64_t end = uint64_t(address) + length;
    // No Op starts outside [codeStart_, codeEnd_): the pages past it are not looked at.
    uint64_t from = address >= arena::kBase + kLongestInstruction ? address - kLongestInstruction : arena::kBase;
    if (from < codeStart_) from = codeStart_;
    const uint64_t codeLinesEnd = (uint64_t(codeEnd_) + (1u << kLineShift) - 1) & ~uint64_t((1u << kLineShift) - 1);
    uint64_t to = end < arena::kEnd ? end : arena::kEnd;
    if (to > codeLinesEnd) to = codeLinesEnd;
    if (from >= to) return;
    bool any = false;
    for (uint64_t page = (from - arena::kBase) >> kPageShift; page <= (to - 1 - arena::kBase) >> kPageShift; ++page) {
        Op **ops = pages_[page];
        if (!ops) continue; // no code there: the common case of the services' stores
        const uint64_t pageStart = arena::kBase + (page << kPageShift), pageEnd = pageStart + (1u << kPageShift);
        const uint64_t first = from > pageStart ? from : pageStart;
        const uint64_t last = to < pageEnd ? to : pageEnd;
        for (uint64_t at = first & ~uint64_t(1); at < last; at += 2) {
            Op *&op = ops[(at - pageStart) >> 1];
            if (!op || op->pc + uint64_t(op->length) <= address) continue;
            op->run = decodeAgain;
            op = nullptr;
            any = true;
        }
        // lines of this page wholly inside the range hold nothing any more
        const uint64_t clearFrom = address > pageStart ? address : pageStart;
        for (uint64_t line = (clearFrom - arena::kBase + (1u << kLineShift) - 1) >> kLineShift;
             line < (last - arena::kBase) >> kLineShift; ++line)
            lines_[line] = 0;
    }
    if (any) ++generation_;
}

void CodeCache::written(uint32_t address, uint32_t size) {
    const uint32_t first = address & ~((1u << kLineShift) - 1);
    const uint32_t end = ((address + size - 1) | ((1u << kLineShift) - 1)) + 1;
    forget(first, end - first);
}

void CodeCache::flush() {
    for (Op **page : maps_) {
        for (unsigned i = 0; i < (1u << (kPageShift - 1)); ++i) page[i] = nullptr;
    }
    madvise(lines_, arena::kSize >> kLineShift, MADV_DONTNEED); // back to unbacked zero pages
    chunk_ = 0;
    used_ = 0;
    codeStart_ = ~0u;
    codeEnd_ = 0;
    ++generation_;
}

} // namespace host::emul::m68k
