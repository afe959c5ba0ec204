// Test-side IFF assembly: chunks, forms, indexed pictures as ILBMs, PBMs and ACBMs, ANIM delta
// frames, and files broken on purpose (chunkClaiming) that the tools would refuse to write.
//
// Written from the file formats alone (it shares no code with the library or the tools), so
// files built here check them against the formats; where an independent decoder exists
// (ilbmtoppm, ffmpeg) the tests check these files against it too.
#ifndef TESTS_SUPPORT_IFF_BUILD_H
#define TESTS_SUPPORT_IFF_BUILD_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_io.h"

void put8(Bytes &out, uint32_t v);
void put16(Bytes &out, uint32_t v);
void put32(Bytes &out, uint32_t v);
void putSized(Bytes &out, uint32_t size, uint32_t v); // size 1, 2 or 4
Bytes words(std::initializer_list<uint32_t> values);  // big-endian 16-bit words
Bytes longs(std::initializer_list<uint32_t> values);  // and 32-bit ones
// Big-endian words written over bytes that are there already (out of range: std::out_of_range).
void set16(Bytes &out, size_t at, uint32_t v);
void set32(Bytes &out, size_t at, uint32_t v);
uint32_t id4(std::string_view id); // "BODY" as a big-endian word

// A chunk: identifier, length, contents, and the pad byte when the length is odd.
Bytes chunk(std::string_view id, const Bytes &contents);
// A chunk whose length field says `length`, whatever the contents (malformed files).
Bytes chunkClaiming(std::string_view id, uint32_t length, const Bytes &contents, bool pad = true);
// "FORM", length, type, the chunks one after the other.
Bytes form(std::string_view type, const std::vector<Bytes> &chunks);
Bytes concat(const std::vector<Bytes> &parts);

struct Colour {
    uint8_t r, g, b;
    bool operator==(const Colour &) const = default;
};

struct Indexed {
    uint32_t width = 0, height = 0, depth = 0;
    std::vector<uint8_t> pixels; // width * height indices
    std::vector<Colour> palette;

    uint8_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// A picture of pseudo-random indices with runs in it (ByteRun1 and the deltas have work to do).
Indexed randomPicture(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed);
// The same picture with some rectangles of it changed.
Indexed changedPicture(const Indexed &from, uint32_t seed);

// Planes as an ILBM BODY holds them: plane p of row y at [(y * planes + p) * rowBytes].
uint32_t rowBytesOf(uint32_t width);
std::vector<Bytes> toPlanes(const Indexed &picture); // one buffer per plane, rowBytes * height

Bytes bmhd(uint32_t width, uint32_t height, uint32_t planes, uint32_t masking = 0, uint32_t compression = 0);
Bytes cmap(const std::vector<Colour> &palette);
// BODY contents: rows of every plane (then the mask plane, all ones, with masking 1).
Bytes body(const Indexed &picture, bool byteRun1, bool maskPlane = false);

struct IlbmOptions {
    bool byteRun1 = true;
    bool maskPlane = false;
    std::optional<uint32_t> camg;
    std::vector<Bytes> extraChunks; // before BODY (an ANHD for an ANIM's first frame, say)
};
Bytes ilbmChunks(const Indexed &picture, const IlbmOptions &options); // the FORM's chunks
Bytes ilbm(const Indexed &picture, const IlbmOptions &options = {});

// FORM PBM: BMHD, CMAP and a BODY of one byte per pixel, each row padded to an even length
// (packed row by row with byteRun1).
Bytes chunkyBody(const Indexed &picture, bool byteRun1);
Bytes pbm(const Indexed &picture, bool byteRun1 = true);
// FORM ACBM: BMHD, CMAP and an ABIT of whole planes, plane 0 first, never packed.
Bytes contiguousPlanes(const Indexed &picture);
Bytes acbm(const Indexed &picture);

// Delta frames from `from` to `to` (same size and depth).
enum class DeltaKind { byteVertical, shortSeparate, longSeparate, shortInline, longInline };
uint32_t anhdBits(DeltaKind kind, bool xorMode);
// interleave 0: the frame applies to the picture two frames back; 1: to the one before.
Bytes anhd(uint32_t operation, uint32_t bits, uint32_t interleave = 0);
// DLTA contents: operation 5 (xorMode: items are old ^ new), 7 or 8.
Bytes encodeDelta(DeltaKind kind, const Indexed &from, const Indexed &to, bool xorMode = false);
uint32_t operationOf(DeltaKind kind);
// Bytes the delta stores into the bitmap (for the benchmark's figures).
size_t deltaStores(const Indexed &from, const Indexed &to);

// FORM ANIM: the first picture as a whole ILBM, then one delta frame per further picture, each
// applied to the picture `framesBack` (2 or 1) frames back (the second always to the first).
Bytes anim(const std::vector<Indexed> &pictures, DeltaKind kind, bool xorMode = false, uint32_t framesBack = 2);

#endif
