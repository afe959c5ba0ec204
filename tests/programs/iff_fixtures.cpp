/*
 * Draws test pictures, has them written as IFF files in memory, and edits the bytes of such files
 * to extend or break them. The editing functions first locate a FORM by its offset, then a chunk's
 * contents inside it, and change 32-bit words through readU32 and writeU32. A failed lookup or
 * write is recorded against the running test but does not stop it. Edits that change how much the
 * ANIM holds must also keep the outer length at offset 4 in step.
 */
#include "programs/iff_fixtures.h"

#include <gtest/gtest.h>

using iffwrite::fourcc;
using iffwrite::Picture;

std::vector<iffwrite::Rgb> exactPalette(int count) {
    std::vector<iffwrite::Rgb> palette;
    for (int i = 0; i < count; ++i) {
        // Spread over the three guns so that neighbouring indices look different.
        auto gun = [](int v) { return uint8_t((v & 15) * 0x11); };
        // Index 0 gives 0x33, 0xff, 0x11 and index 1 gives 0x88, 0xee, 0xcc. The middle gun alone
        // tells 16 entries apart; from index 16 the colours repeat.
        palette.push_back({gun(i * 5 + 3), gun(15 - i), gun(i * 11 + 1)});
    }
    return palette;
}

RgbPicture toRgb(const Picture &picture) {
    RgbPicture rgb{picture.width, picture.height, {}};
    for (uint8_t index : picture.pixels) {
        // A pixel whose index has no palette entry throws here instead of reading past the
        // palette.
        const iffwrite::Rgb &colour = picture.palette.at(index);
        rgb.rgb.insert(rgb.rgb.end(), {colour.r, colour.g, colour.b});
    }
    return rgb;
}

Picture coveringFrame(int k, int width, int height) {
    Picture frame(width, height, 4);
    frame.palette = exactPalette(16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Frames k and k - 2 flip all four bits at two pixels of every 8, so every plane byte changes.
            int base = (x / 8 + y / 2) % 16;
            // In the top left 8 pixels base is 0, so frame 1 has 15 at x 1 and frame 3 has it at x
            // 3: each plane's byte goes from 0x40 to 0x10.
            frame.at(x, y) = uint8_t(x % 8 == k % 8 ? base ^ 15 : base);
        }
    return frame;
}

Picture movingSquareFrame(int k, int width, int height) {
    Picture frame(width, height, 4);
    frame.palette = exactPalette(16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.at(x, y) = uint8_t((x / 16 + y / 4) % 4 + 1);
    // Frame 1 puts the square at x 3, y 2, frame 2 at x 12, y 3, frame 3 at x 21, y 1. The loops
    // clip it only at the right and bottom, so k must not be below 1. Its colour 15 stands out
    // because the background uses 1 to 4.
    int left = 3 + 9 * (k - 1), top = 1 + (k % 3);
    for (int y = top; y < top + 6 && y < height; ++y)
        for (int x = left; x < left + 7 && x < width; ++x) frame.at(x, y) = 15;
    return frame;
}

Bytes animFile(const std::vector<Picture> &frames, iffwrite::DeltaOptions delta, bool wrapFrames) {
    iffwrite::AnimOptions options;
    options.delta = delta;
    options.wrapFrames = wrapFrames;
    Bytes file;
    // The writer returns an empty string on success and otherwise the reason, which the failed
    // comparison prints.
    std::string fault = iffwrite::writeAnim(frames, options, file);
    EXPECT_EQ(fault, "");
    return file;
}

Bytes ilbmFile(const Picture &picture) {
    Bytes file;
    std::string fault = iffwrite::writeIlbm(picture, iffwrite::IlbmOptions{}, file);
    EXPECT_EQ(fault, "");
    return file;
}

uint32_t readU32(const Bytes &file, size_t at) {
    if (at > file.size() || file.size() - at < 4) ADD_FAILURE() << "read past the file at " << at;
    return be32(file, at);
}

void writeU32(Bytes &file, size_t at, uint32_t value) {
    // The first test keeps the unsigned subtraction from wrapping. In a 10-byte file, 6 is the
    // last offset accepted.
    if (at > file.size() || file.size() - at < 4) {
        ADD_FAILURE() << "write past the file at " << at;
        return;
    }
    iffwrite::patchU32(file, at, value);
}

namespace {

// IFF chunks start at even offsets, but the length field leaves out the pad byte: 5 becomes 6, and
// 6 stays 6.
size_t padded(uint32_t length) { return size_t(length) + (length & 1); }

// The offset of the `frame`-th FORM inside the ANIM (from 1).
size_t frameOffset(const Bytes &file, int frame) {
    int seen = 0;
    // Only FORMs advance the count, so a chunk of another kind between frames does not shift the
    // numbering.
    for (const IffChunk &chunk : listChunks(file))
        if (chunk.id == fourcc("FORM") && ++seen == frame) return chunk.offset;
    ADD_FAILURE() << "the file has no frame " << frame;
    return 0;
}

} // namespace

size_t chunkInForm(const Bytes &file, size_t form, uint32_t id) {
    if (const std::optional<IffChunk> chunk = firstChunk(file, form, id)) return chunk->contents();
    ADD_FAILURE() << "no such chunk in the FORM at " << form;
    return 0;
}

void insertChunkAfterFrame(Bytes &file, int frame, std::string_view id, const Bytes &contents) {
    size_t at = frameOffset(file, frame);
    at += 8 + padded(readU32(file, at + 4));
    // The frame's length comes from the file itself; inserting beyond the end would be undefined
    // behaviour.
    if (at > file.size()) {
        ADD_FAILURE() << "frame " << frame << " runs past the file";
        return;
    }
    const Bytes inserted = chunk(id, contents);
    file.insert(file.begin() + long(at), inserted.begin(), inserted.end());
    // Unless the outer length grows too, the same number of bytes at the end would fall outside
    // the ANIM.
    writeU32(file, 4, readU32(file, 4) + uint32_t(inserted.size()));
}

void breakDelta(Bytes &file, int frame) {
    size_t dlta = chunkInForm(file, frameOffset(file, frame), fourcc("DLTA"));
    writeU32(file, dlta, 0x7ffffff0);
}

void endAnimAfterFrame(Bytes &file, int frame, uint32_t extra) {
    size_t at = frameOffset(file, frame);
    size_t end = at + 8 + padded(readU32(file, at + 4)) + extra;
    // The length field does not count its own 8-byte header. A frame at 12 with length 100 and 2
    // extra bytes ends at 122, so 114 is written.
    writeU32(file, 4, uint32_t(end - 8));
}

void renameChunk(Bytes &file, size_t form, uint32_t from, uint32_t to) {
    size_t contents = chunkInForm(file, form, from);
    // A chunk's id lies 8 bytes before its contents and its length 4 bytes before.
    writeU32(file, contents - 8, to);
}

void breakBody(Bytes &file, size_t form) {
    size_t body = chunkInForm(file, form, fourcc("BODY"));
    uint32_t length = readU32(file, body - 4);
    if (body == 0 || length > file.size() - body) {
        ADD_FAILURE() << "no whole BODY in the FORM at " << form;
        return;
    }
    // Only the contents change; the length and any pad byte stay, so the chunks around the BODY
    // can still be walked.
    std::fill(file.begin() + long(body), file.begin() + long(body + length), uint8_t(0x80));
}

Bytes emptyAnim(uint32_t extra) {
    Bytes contents;
    put32(contents, id4("ANIM"));
    contents.resize(contents.size() + extra, 0);
    return chunkClaiming("FORM", uint32_t(contents.size()), contents, false);
}

Bytes soundFile() {
    // The 20-byte 8SVX voice header: 64 one-shot samples with no repeat part, 8000 samples a
    // second, one octave, no compression, and full volume as 16.16 fixed point.
    Bytes header;
    for (uint32_t word : {64u, 0u, 0u}) put32(header, word);
    put16(header, 8000);
    put8(header, 1);
    put8(header, 0);
    put32(header, 0x10000);
    Bytes samples;
    for (int i = 0; i < 64; ++i) put8(samples, uint32_t(i * 4));
    return form("8SVX", {chunk("VHDR", header), chunk("BODY", samples)});
}
