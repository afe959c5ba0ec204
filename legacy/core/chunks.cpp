#include "chunks.h"

#include "bytes.h"
#include "errors.h"

namespace vellum::core {

namespace {

// Inline, so that a walk keeps the chunk it looks at in registers: in the 68k build a call per
// chunk, and a Chunk in memory, cost a dozen slow stores.
[[gnu::always_inline]] inline bool readChunk(const uint8_t *p, const uint8_t *parentEnd, Chunk &out) {
    if (p > parentEnd || bytesLeft(p, parentEnd) < 8) return false;
    const uint32_t length = readBe32(p + 4);
    if (length > bytesLeft(p, parentEnd) - 8) return false;
    out.header = p;
    out.id = readBe32(p);
    out.length = length;
    out.data = p + 8;
    const uint32_t padded = length + (length & 1);
    out.next = padded > bytesLeft(out.data, parentEnd) ? parentEnd : out.data + padded;
    return true;
}

// Finds the parent end of the chunk that starts at `position`, walking down from the outer FORM
// through the groups that contain it.
bool parentEndOf(Image &image, const uint8_t *position, const uint8_t *&parentEnd) {
    const uint8_t *base = image.base;
    if (position == base) {
        parentEnd = base + image.size;
        return true;
    }
    if (position == image.knownPosition) {
        parentEnd = image.knownParentEnd;
        return true;
    }
    Chunk outer;
    if (!readChunk(base, base + image.size, outer)) return refuse(kIffBadChunk);
    const uint8_t *end = outer.data + outer.length;
    const uint8_t *p = outer.data + 4;
    const uintptr_t target = reinterpret_cast<uintptr_t>(position);
    while (p < end) {
        if (p == position) {
            parentEnd = end;
            return true;
        }
        Chunk c;
        if (!readChunk(p, end, c)) return refuse(kIffBadChunk);
        if (target < reinterpret_cast<uintptr_t>(c.next)) {
            // Inside this chunk: only a group has chunk positions inside it.
            if (!isGroupId(c.id) || c.length < 4 || target < reinterpret_cast<uintptr_t>(c.data + 4)) break;
            end = c.data + c.length;
            p = c.data + 4;
            continue;
        }
        p = c.next;
    }
    return refuse(kIffBadPosition);
}

// The identifiers a FormIndex holds, in its order.
constexpr uint32_t kIndexed[kIndexedIds] = {kIdBmhd, kIdCmap, kIdCamg, kIdBody, kIdAbit, kIdAnhd, kIdDlta};

int32_t indexedSlot(uint32_t id) {
    for (uint32_t k = 0; k < kIndexedIds; ++k)
        if (kIndexed[k] == id) return int32_t(k);
    return -1;
}

// The index kept for the form, or null when none is kept for it. The form's end follows from
// its header (its parent's end is the same wherever the walk to it came from), so an index
// made once holds for every later Form at that header.
FormIndex *indexOf(const Form &form) {
    Image &image = *form.image;
    if (form.header == image.base) return &image.outer;
    if (form.header == image.base + 12) return &image.first;
    return nullptr;
}

// One walk over the form's chunks, to its end or its first broken chunk.
void buildIndex(FormIndex &index, const Form &form) {
    index = FormIndex{};
    index.form = form.header;
    for (const uint8_t *p = form.contents; p < form.end;) {
        Chunk c;
        if (!readChunk(p, form.end, c)) {
            index.broken = p;
            return;
        }
        const int32_t k = indexedSlot(c.id);
        if (k >= 0 && !index.header[k]) index.header[k] = p;
        p = c.next;
    }
}

} // namespace

bool openForm(const void *position, Form &out) {
    Image *image = imageHolding(position);
    if (!image) return refuse(kIffBadPosition);
    const uint8_t *p = static_cast<const uint8_t *>(position);
    const uint8_t *parentEnd = nullptr;
    if (!parentEndOf(*image, p, parentEnd)) return false;
    Chunk c;
    if (!readChunk(p, parentEnd, c)) return refuse(kIffBadChunk);
    if (c.id != kIdForm) return refuse(kIffBadPosition);
    if (c.length < 4) return refuse(kIffBadChunk);
    out.image = image;
    out.header = p;
    out.type = readBe32(c.data);
    out.contents = c.data + 4;
    out.end = c.data + c.length;
    out.next = c.next;
    out.parentEnd = parentEnd;
    return true;
}

bool findInForm(const Form &form, uint32_t id, Chunk &out, bool *broken) {
    if (broken) *broken = false;
    const int32_t k = indexedSlot(id);
    if (FormIndex *index = k >= 0 ? indexOf(form) : nullptr) {
        if (index->form != form.header) buildIndex(*index, form);
        if (const uint8_t *header = index->header[k]) return readChunk(header, form.end, out);
        if (!index->broken) return false;
        if (broken) *broken = true;
        return refuse(kIffBadChunk);
    }
    for (const uint8_t *p = form.contents; p < form.end;) {
        Chunk c;
        if (!readChunk(p, form.end, c)) {
            if (broken) *broken = true;
            return refuse(kIffBadChunk);
        }
        if (c.id == id) {
            out = c;
            return true;
        }
        p = c.next;
    }
    return false;
}

bool requireInForm(const Form &form, uint32_t id, int32_t missing, Chunk &out) {
    bool broken = false;
    if (findInForm(form, id, out, &broken)) return true;
    if (!broken) fail(missing);
    return false;
}

} // namespace vellum::core
