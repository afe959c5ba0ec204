// Byte-level IFF assembly: big-endian numbers, nested chunks whose lengths are filled in on
// close, and the odd-length pad byte. The ILBM and ANIM writers are built on it; tests that
// need malformed files use it directly (wrong lengths, missing pads, stray bytes).
#ifndef TOOLS_IFFWRITE_IFF_BUILDER_H
#define TOOLS_IFFWRITE_IFF_BUILDER_H

#include <span>
#include <stdint.h>
#include <string_view>
#include <vector>

namespace iffwrite {

// A four-character chunk or form identifier as the big-endian word it is stored as.
constexpr uint32_t fourcc(const char (&id)[5]) {
    return uint32_t(uint8_t(id[0])) << 24 | uint32_t(uint8_t(id[1])) << 16 | uint32_t(uint8_t(id[2])) << 8 |
           uint32_t(uint8_t(id[3]));
}

// Appends big-endian numbers to a byte vector.
void putU8(std::vector<uint8_t> &out, uint8_t v);
void putU16(std::vector<uint8_t> &out, uint16_t v);
void putU32(std::vector<uint8_t> &out, uint32_t v);
// Overwrites four bytes at `at` (which must lie inside `out`).
void patchU32(std::vector<uint8_t> &out, size_t at, uint32_t v);

class IffBuilder {
  public:
    // Opens "FORM" (or "LIST", "CAT ") with its type word; the type counts towards the length.
    IffBuilder &beginGroup(uint32_t groupId, uint32_t type);
    IffBuilder &beginForm(uint32_t type) { return beginGroup(fourcc("FORM"), type); }
    // Opens a plain chunk; its contents follow through the put routines.
    IffBuilder &beginChunk(uint32_t id);
    // Closes the innermost open chunk: writes its true length and a pad byte if it is odd.
    IffBuilder &end();
    // Closes the innermost open chunk but stores `length` as its length (malformed files);
    // `pad` adds the pad byte after odd contents as a correct writer would.
    IffBuilder &endWithLength(uint32_t length, bool pad = true);
    // A whole chunk: header, contents, pad.
    IffBuilder &chunk(uint32_t id, std::span<const uint8_t> contents);

    IffBuilder &bytes(std::span<const uint8_t> data);
    IffBuilder &text(std::string_view s);
    IffBuilder &u8(uint8_t v);
    IffBuilder &u16(uint16_t v);
    IffBuilder &u32(uint32_t v);

    // How many chunks are open.
    size_t depth() const { return open_.size(); }
    const std::vector<uint8_t> &data() const { return out_; }
    // Closes whatever is still open (as end() does) and hands over the bytes.
    std::vector<uint8_t> take();

  private:
    std::vector<uint8_t> out_;
    std::vector<size_t> open_; // offsets of the length words of open chunks
};

} // namespace iffwrite

#endif
