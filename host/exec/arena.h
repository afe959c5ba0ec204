// The arena: the one region of memory that native and 68k code share.
//
// It lies at a fixed address below 4 GiB, so every address in it fits a 32-bit word, and the
// emulator maps the same memory at the same address. Everything that can reach 68k code lives
// here: program arguments, the program's stack, screens and their planes, the 68k library's
// image, its stack and all it allocates.
//
//   0x10000000  64 KiB   reserved, never handed out (catches small bad addresses)
//   0x10010000  960 KiB  the 68k library image, linked at this address
//   0x10100000  256 KiB  the 68k stack (A7 starts at its top)
//   0x10140000  768 KiB  reserved
//   0x10200000  8 MiB    the program's stack (main runs on it)
//   0x10A00000  to end   the heap: alloc() / free()
//   0x20000000           end (below 0x7fff8000, where AddressSanitizer's low memory ends)
#ifndef HOST_EXEC_ARENA_H
#define HOST_EXEC_ARENA_H

#include <stddef.h>
#include <stdint.h>
#include <string>

namespace host::arena {

inline constexpr uint32_t kBase = 0x10000000;
inline constexpr uint32_t kSize = 0x10000000;
inline constexpr uint32_t kLibraryImage = 0x10010000;
inline constexpr uint32_t kLibraryImageSize = 0x000F0000;
inline constexpr uint32_t kEmulatorStack = 0x10100000;
inline constexpr uint32_t kEmulatorStackSize = 0x00040000;
inline constexpr uint32_t kProgramStack = 0x10200000;
inline constexpr uint32_t kProgramStackSize = 0x00800000;
inline constexpr uint32_t kHeap = 0x10A00000;
inline constexpr uint32_t kEnd = kBase + kSize;

// Maps the arena, once per process. False, with the reason, when its address range cannot be
// had; later calls give the first call's answer.
bool map(std::string &error);
// The same for tests, benchmarks and the backends, which have no one to hand the reason to:
// ends the process with it on standard error. Once the start-up has mapped the arena, it only
// returns.
void map();

// True when [address, address + length) lies inside the arena.
inline bool contains(uint64_t address, uint64_t length) {
    return address >= kBase && address <= kEnd && length <= kEnd - address;
}
inline uint32_t address(const void *p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
inline void *pointer(uint32_t address) { return reinterpret_cast<void *>(uintptr_t(address)); }

// Heap blocks: zero-filled, aligned to `align` (a power of two, at least 16); null when full.
void *alloc(uint32_t size, uint32_t align = 16);
// The bytes that alloc(size) takes and zero-fills: size rounded up to 16.
inline uint64_t blockSize(uint32_t size) { return (uint64_t(size) + 15) & ~uint64_t(15); }
void free(void *block);
size_t bytesInUse();

} // namespace host::arena

#endif
