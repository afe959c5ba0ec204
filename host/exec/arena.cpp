// The arena's mapping and its heap.
//
// The heap keeps its bookkeeping outside the arena (free blocks by address, used blocks by
// address), so nothing that 68k code scribbles on can corrupt it.
#include "host/exec/arena.h"

#include <errno.h>
#include <map>
#include <mutex>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

namespace host::arena {
namespace {

struct Heap {
    std::mutex mutex;
    std::map<uint32_t, uint32_t> freeBlocks; // address -> size, no two adjacent
    std::map<uint32_t, uint32_t> usedBlocks; // address -> size
    size_t inUse = 0;
    uint64_t handedOut = kHeap; // no block has reached past here yet: its pages are untouched
};

// Blocks past what was ever handed out lie on pages not yet backed. Asking for them in one call
// costs half of taking them one fault at a time, as the clearing below would. (A kernel without
// MADV_POPULATE_WRITE refuses; the faults then come as before.)
void backFreshPages(Heap &h, uint64_t start, uint64_t end) {
    constexpr uint64_t kPage = 4096;
    const uint64_t from = ((start > h.handedOut ? start : h.handedOut) + kPage - 1) & ~(kPage - 1);
    if (end > h.handedOut) h.handedOut = end;
    const uint64_t to = (end + kPage - 1) & ~(kPage - 1);
#ifdef MADV_POPULATE_WRITE
    if (to > from + kPage) madvise(pointer(uint32_t(from)), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

Heap &heap() {
    static Heap instance;
    return instance;
}

std::once_flag mapped;

void insertFree(Heap &h, uint32_t address, uint32_t size) {
    auto next = h.freeBlocks.lower_bound(address);
    if (next != h.freeBlocks.end() && address + size == next->first) {
        size += next->second;
        next = h.freeBlocks.erase(next);
    }
    if (next != h.freeBlocks.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == address) {
            previous->second += size;
            return;
        }
    }
    h.freeBlocks.emplace(address, size);
}

} // namespace

bool map(std::string &error) {
    static std::string failure; // the first call's reason; empty once mapped
    std::call_once(mapped, [] {
        void *want = pointer(kBase);
        void *got = mmap(want, kSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
        if (got != want) {
            // A kernel that does not know MAP_FIXED_NOREPLACE takes the address as a hint and maps
            // elsewhere when it is taken; ENOMEM is a limit on memory (ulimit -v), not the range.
            const int code = got == MAP_FAILED ? errno : EEXIST;
            if (got != MAP_FAILED) munmap(got, kSize);
            char line[160];
            snprintf(line, sizeof line, "cannot map 0x%x bytes at 0x%x: %s", kSize, kBase,
                     code == EEXIST   ? "the address range is taken"
                     : code == ENOMEM ? "not enough memory (is the address space limited, ulimit -v?)"
                                      : strerror(code));
            failure = line;
            return;
        }
        insertFree(heap(), kHeap, kEnd - kHeap);
    });
    if (failure.empty()) return true;
    error = failure;
    return false;
}

void map() {
    std::string error;
    if (map(error)) return;
    fprintf(stderr, "arena: %s\n", error.c_str());
    exit(1);
}

void *alloc(uint32_t size, uint32_t align) {
    if (align < 16) align = 16;
    if ((align & (align - 1)) != 0 || size == 0) return nullptr;
    const uint64_t need = blockSize(size);
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    for (auto it = h.freeBlocks.begin(); it != h.freeBlocks.end(); ++it) {
        uint64_t start = (uint64_t(it->first) + align - 1) & ~uint64_t(align - 1);
        uint64_t end = uint64_t(it->first) + it->second;
        if (start + need > end) continue;
        uint32_t blockStart = it->first;
        h.freeBlocks.erase(it);
        if (start > blockStart) insertFree(h, blockStart, uint32_t(start - blockStart));
        if (start + need < end) insertFree(h, uint32_t(start + need), uint32_t(end - start - need));
        h.usedBlocks.emplace(uint32_t(start), uint32_t(need));
        h.inUse += need;
        backFreshPages(h, start, start + need);
        void *block = pointer(uint32_t(start));
        memset(block, 0, need); // 68k code may have written anywhere, fresh pages too
        return block;
    }
    return nullptr;
}

void free(void *block) {
    if (!block) return;
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    auto it = h.usedBlocks.find(address(block));
    if (it == h.usedBlocks.end()) {
        fprintf(stderr, "arena: free of %p, which is not an arena block\n", block);
        return;
    }
    h.inUse -= it->second;
    insertFree(h, it->first, it->second);
    h.usedBlocks.erase(it);
}

size_t bytesInUse() {
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    return h.inUse;
}

} // namespace host::arena
