/*
 * Stores the shared state and finds an address's open image by scanning every slot.
 */
#include "state.h"

#include "vellum_core.h"

namespace vellum::core {

int32_t g_lastError;
Image g_images[kMaxImages];
Writer *g_writers[kMaxWriters];

Image *imageHolding(const void *p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    for (Image &image : g_images) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(image.base);
        // Comparing the offset cannot wrap as base + size could; the end address is outside.
        if (image.base && at >= base && at - base < image.size) return &image;
    }
    return nullptr;
}

} // namespace vellum::core

namespace vellum {

// Reading leaves the code set.
int32_t IFFError() { return core::g_lastError; }

} // namespace vellum
