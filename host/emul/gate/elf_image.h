// The 68k library file: an ELF32 big-endian m68k executable linked into the image region.
#ifndef HOST_EMUL_ELF_IMAGE_H
#define HOST_EMUL_ELF_IMAGE_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

namespace host::emul {

struct ImageSegment {
    uint32_t fileOffset; // where its bytes start in the file
    uint32_t fileSize;   // bytes taken from the file
    uint32_t address;    // where it goes in the arena
    uint32_t memorySize; // bytes it takes there; past fileSize they are zero (the bss)
};

struct ImageLayout {
    uint32_t entry = 0;                 // the init routine
    std::vector<ImageSegment> segments; // the PT_LOAD segments, in file order
};

// Checks the file's bytes: an ELF32 big-endian m68k executable whose loadable segments all lie
// in [regionStart, regionStart + regionSize) and whose entry point lies in one of them. False,
// with the reason, otherwise. Never reads outside `file`.
bool parseImage(const uint8_t *file, size_t size, uint32_t regionStart, uint32_t regionSize, ImageLayout &out,
                std::string &error);

// The same from the file's first `headSize` bytes only, the file being `fileSize` bytes long: the
// segments are checked against the file, the headers must lie in `head`. `headerAfterHead` tells
// a table that lies past `head` but inside the file (then the whole file is needed).
bool parseImageHead(const uint8_t *head, size_t headSize, uint64_t fileSize, uint32_t regionStart, uint32_t regionSize,
                    ImageLayout &out, bool &headerAfterHead, std::string &error);

} // namespace host::emul

#endif
