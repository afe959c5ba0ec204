// Reading chunks inside an image, every read checked against the chunk it belongs to.
//
// A chunk is an identifier, a 32-bit big-endian length and that many bytes, plus a pad byte when
// the length is odd. A FORM's contents are its type and then its chunks. A chunk that does not
// fit its parent is an error; a missing pad byte after the last chunk of a parent is not.
#ifndef VELLUM_CORE_CHUNKS_H
#define VELLUM_CORE_CHUNKS_H

#include <stdint.h>

#include "state.h"

namespace vellum::core {

struct Chunk {
    const uint8_t *header; // the identifier
    uint32_t id;
    uint32_t length;
    const uint8_t *data; // header + 8
    const uint8_t *next; // behind the chunk and its pad, at most the parent's end
};

// A FORM at a valid form position.
struct Form {
    Image *image;
    const uint8_t *header;
    uint32_t type;
    const uint8_t *contents;  // the first chunk inside it
    const uint8_t *end;       // the end of its contents
    const uint8_t *next;      // behind it (and its pad)
    const uint8_t *parentEnd; // end of the chunk that holds it
};

// Checks that `position` is a FORM of an open image, found by walking the image's chunks from
// the start, and describes it. False with the error set: kIffBadPosition, kIffBadChunk.
bool openForm(const void *position, Form &out);

// The first chunk with `id` directly inside the form. False: none (no error set), or a chunk
// before it that does not fit the form (kIffBadChunk set; `broken` tells which). The chunks a
// picture or frame is read from are found, in an image's outer form and in the first form
// inside it, through the image's FormIndex: those forms are walked once per open.
bool findInForm(const Form &form, uint32_t id, Chunk &out, bool *broken = nullptr);

// As findInForm, with the error `missing` set when there is no such chunk.
bool requireInForm(const Form &form, uint32_t id, int32_t missing, Chunk &out);

} // namespace vellum::core

#endif
