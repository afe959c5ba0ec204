// OpenIFF and CloseIFF: a file read into memory, or a new file to write, and the end of either.
#include "bytes.h"
#include "errors.h"
#include "state.h"
#include "sys.h"
#include "vellum_core.h"
#include "writer.h"

namespace vellum::core {
namespace {

// Reads up to `length` bytes; fewer only at the end of the file. -1 on a read error.
int64_t readUpTo(int32_t file, uint8_t *to, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        const int32_t got = sys::read(file, to + done, length - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += uint32_t(got);
    }
    return done;
}

Image *freeImageSlot() {
    for (Image &image : g_images)
        if (!image.base) return &image;
    return nullptr;
}

// The file's outer FORM into a buffer of 8 + L bytes (+ the pad), zero beyond the file's bytes.
uint8_t *readImage(int32_t file, uint32_t &size) {
    uint8_t header[8];
    const int64_t got = readUpTo(file, header, 8);
    if (got < 0) return refuseNull(kIffReadError);
    if (got < 4 || readBe32(header) != kIdForm) return refuseNull(kIffNotIff);
    if (got < 8) return refuseNull(kIffTruncated);
    const uint32_t length = readBe32(header + 4);
    if (length < 4) return refuseNull(kIffNotIff);
    const uint64_t total = 8 + uint64_t(length);
    if (total > kMaxImageBytes) return refuseNull(kIffTooBig);
    const uint32_t fileSize = sys::size(file);
    if (fileSize != 0xFFFFFFFFu && fileSize < total) return refuseNull(kIffTruncated);

    size = uint32_t(total + (length & 1));
    uint8_t *image = static_cast<uint8_t *>(sys::alloc(size));
    if (!image) return refuseNull(kIffNoMemory);
    copyBytes(image, header, 8);
    const int64_t body = readUpTo(file, image + 8, length);
    if (body == int64_t(length)) return image;
    sys::free(image);
    return refuseNull(body < 0 ? kIffReadError : kIffTruncated);
}

void *openForReading(const char *name) {
    Image *slot = freeImageSlot();
    if (!slot) return refuseNull(kIffTooMany);
    const int32_t file = sys::open(name, sys::ReadOnly);
    if (file <= 0) return refuseNull(kIffNoFile);
    uint32_t size = 0;
    uint8_t *image = readImage(file, size);
    sys::close(file);
    if (!image) return nullptr;
    *slot = Image{};
    slot->base = image;
    slot->size = size;
    return image;
}

} // namespace
} // namespace vellum::core

namespace vellum {

using namespace core;

void *OpenIFF(const char *name, int32_t mode) {
    g_lastError = kIffOk;
    if (mode != sys::ReadOnly && mode != sys::Create) return refuseNull(kIffBadMode);
    if (!name) return refuseNull(kIffNoFile);
    if (mode == sys::Create) return openWriter(name);
    return openForReading(name);
}

void CloseIFF(void *handle) {
    for (Image &image : g_images) {
        if (image.base && image.base == handle) {
            sys::free(image.base);
            image = Image{};
            return;
        }
    }
    if (Writer *w = findWriter(handle)) {
        finishWriter(w);
        return;
    }
    fail(kIffBadHandle);
}

} // namespace vellum
