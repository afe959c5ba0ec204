// The ELF reader, bottom-up: big-endian field readers, then the file header, then the
// program headers. Every offset and size is checked against the file before it is used.
#include "host/emul/gate/elf_image.h"

namespace host::emul {
namespace {

// ELF constants (the System V ABI's values).
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kDataBigEndian = 2;
constexpr uint8_t kVersionCurrent = 1;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kMachine68k = 4;
constexpr uint32_t kSegmentLoad = 1;
constexpr size_t kHeaderSize = 52;
constexpr size_t kProgramHeaderSize = 32;

// Building the value byte by byte makes it independent of the host's byte order and of the field's
// alignment in the buffer.
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
// The upper half is widened before the shift, so a set top bit can't overflow a signed int. Bytes
// 12 34 56 78 give 0x12345678.
uint32_t be32(const uint8_t *p) { return uint32_t(be16(p)) << 16 | be16(p + 2); }

// Tests by subtraction, so no start + length sum can overflow, and the first two tests keep both
// differences from going below zero. In a region of 100 bytes from 0, start 90 with length 20
// fails because 90 > 80; an empty range at 100 still passes.
bool within(uint64_t start, uint64_t length, uint64_t regionStart, uint64_t regionSize) {
    return start >= regionStart && length <= regionSize && start - regionStart <= regionSize - length;
}

bool fail(std::string &error, const std::string &reason) {
    error = reason;
    return false;
}

bool checkHeader(const uint8_t *file, size_t size, std::string &error) {
    // The size test has to come first: it covers the header fields read here and later in
    // parseImageHead().
    if (size < kHeaderSize || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F')
        return fail(error, "not an ELF file");
    if (file[4] != kClass32) return fail(error, "not a 32-bit ELF file");
    if (file[5] != kDataBigEndian) return fail(error, "not a big-endian ELF file");
    if (file[6] != kVersionCurrent || be32(file + 20) != kVersionCurrent) return fail(error, "unknown ELF version");
    if (be16(file + 16) != kTypeExecutable) return fail(error, "not an executable");
    if (be16(file + 18) != kMachine68k) return fail(error, "not a 68k executable");
    return true;
}

} // namespace

bool parseImage(const uint8_t *file, size_t size, uint32_t regionStart, uint32_t regionSize, ImageLayout &out,
                std::string &error) {
    // With the whole file as the head, both table checks below are the same, so this flag stays
    // false and can be dropped.
    bool headerAfterHead = false;
    return parseImageHead(file, size, size, regionStart, regionSize, out, headerAfterHead, error);
}

// Only the first headSize bytes are read; segment contents are checked by their numbers alone. On
// failure `out` may already hold some segments, while its entry is still 0.
bool parseImageHead(const uint8_t *file, size_t headSize, uint64_t size, uint32_t regionStart, uint32_t regionSize,
                    ImageLayout &out, bool &headerAfterHead, std::string &error) {
    out = ImageLayout{};
    headerAfterHead = false;
    if (!checkHeader(file, headSize, error)) return false;
    uint32_t entry = be32(file + 24);
    uint32_t tableOffset = be32(file + 28);
    uint16_t entrySize = be16(file + 42);
    uint16_t count = be16(file + 44);
    if (count == 0) return fail(error, "no program headers");
    if (entrySize != kProgramHeaderSize) return fail(error, "unexpected program header size");
    if (!within(tableOffset, uint64_t(count) * entrySize, 0, size))
        return fail(error, "program headers beyond the end of the file");
    // Reached only when the table lies inside the file. With a 4096-byte head of a 100000-byte
    // file, a table at 90000 sets the flag, whereas one at 200000 has already failed without it.
    if (!within(tableOffset, uint64_t(count) * entrySize, 0, headSize)) {
        headerAfterHead = true;
        return fail(error, "program headers beyond the bytes read");
    }

    bool entryLoaded = false;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t *ph = file + tableOffset + size_t(i) * entrySize;
        if (be32(ph) != kSegmentLoad) continue;
        ImageSegment segment{be32(ph + 4), be32(ph + 16), be32(ph + 8), be32(ph + 20)};
        // Together with the region check on memorySize below, this keeps the bytes copied from the
        // file inside the region too.
        if (segment.fileSize > segment.memorySize) return fail(error, "segment larger in the file than in memory");
        if (!within(segment.fileOffset, segment.fileSize, 0, size))
            return fail(error, "segment beyond the end of the file");
        if (!within(segment.address, segment.memorySize, regionStart, regionSize))
            return fail(error, "segment outside the library image region");
        // Subtracting avoids an overflowing end address: entry 0x1010 in a segment at 0x1000 of
        // 0x20 bytes gives 0x10 < 0x20. Segments of other types were skipped above, so they can't
        // vouch for the entry.
        if (entry >= segment.address && entry - segment.address < segment.memorySize) entryLoaded = true;
        out.segments.push_back(segment);
    }
    if (out.segments.empty()) return fail(error, "nothing to load");
    // An odd entry is refused with the same message, since 68k instructions must start at even
    // addresses.
    if (!entryLoaded || (entry & 1)) return fail(error, "entry point outside the loaded segments");
    out.entry = entry;
    return true;
}

} // namespace host::emul
