// Small ILBM and ANIM files for the program tests, made with the project's writers (tools/) and,
// for the broken ones, edited afterwards at the byte level the IFF format gives; files the tools
// do not write come from the test side's IFF writer (support/iff_build.h).
#ifndef TESTS_PROGRAMS_IFF_FIXTURES_H
#define TESTS_PROGRAMS_IFF_FIXTURES_H

#include "support/iff_build.h"
#include "support/iff_read.h"
#include "support/pictures.h"
#include "tools/iffwrite/iffwrite.h"

#include <cstdint>
#include <string_view>
#include <vector>

// Sixteen colours that 12-bit registers hold exactly (every gun 0x00, 0x11, ... 0xff).
std::vector<iffwrite::Rgb> exactPalette(int count);

RgbPicture toRgb(const iffwrite::Picture &picture);

// Frame k (from 1) of a 4-plane animation in which every byte of every plane differs from frame
// k - 2, so a delta against frame k - 2 rewrites the whole picture: whatever a screen held
// before, applying frame k's delta leaves exactly frame k. Every frame differs from the others.
iffwrite::Picture coveringFrame(int k, int width, int height);

// Frame k of a small square moving over a still background: deltas touch only a few bytes, so
// the picture after a delta is right only if the screen held the picture two frames back.
iffwrite::Picture movingSquareFrame(int k, int width, int height);

Bytes animFile(const std::vector<iffwrite::Picture> &frames, iffwrite::DeltaOptions delta, bool wrapFrames = false);
Bytes ilbmFile(const iffwrite::Picture &picture);

// The contents offset of the first `id` chunk inside the FORM whose header is at `form`; 0, and
// the test failed, when there is none.
size_t chunkInForm(const Bytes &file, size_t form, uint32_t id);

// The big-endian word at `at`; 0, and the test failed, when it lies past the file's end.
uint32_t readU32(const Bytes &file, size_t at);
void writeU32(Bytes &file, size_t at, uint32_t value);

// Another chunk right behind the `frame`-th frame (from 1); the outer length grows with it.
void insertChunkAfterFrame(Bytes &file, int frame, std::string_view id, const Bytes &contents);
// The `frame`-th frame's DLTA (frame 2 holds the first delta) gets a plane offset far beyond the
// chunk: a delta that no reader can apply.
void breakDelta(Bytes &file, int frame);
// The outer FORM's length set so that the ANIM ends `extra` bytes behind the `frame`-th frame;
// the bytes behind stay in the file, outside the ANIM.
void endAnimAfterFrame(Bytes &file, int frame, uint32_t extra);

// The first `from` chunk inside the FORM at `form` renamed `to` (its length and contents kept).
void renameChunk(Bytes &file, size_t form, uint32_t from, uint32_t to);
// Every byte of the BODY inside the FORM at `form` made a ByteRun1 no-op: the data ends long
// before the picture does, so no reader can decode it.
void breakBody(Bytes &file, size_t form);
// A "FORM ANIM" holding nothing but `extra` (fewer than four) bytes behind its type.
Bytes emptyAnim(uint32_t extra);
// An IFF file of another form type, with no bitmap header anywhere.
Bytes soundFile();

#endif
