// The C side of the entry stubs (entry_stubs.S): every argument arrives as the 32-bit word its
// register held, every result leaves as a 32-bit word, so it always reaches D0 (gcc hands
// pointer results back in A0, which the legacy convention does not read).
#include "legacy/core/vellum_core.h"
#include "legacy/m68k/entries.h"

namespace {

template <class T> T *to(uint32_t address) { return reinterpret_cast<T *>(uintptr_t(address)); }
uint32_t word(const void *pointer) { return uint32_t(uintptr_t(pointer)); }

} // namespace

extern "C" {

uint32_t vellum_entry_CloseIFF(uint32_t handle) {
    vellum::CloseIFF(to<void>(handle));
    return 0;
}
uint32_t vellum_entry_FindChunk(uint32_t form, uint32_t id) { return word(vellum::FindChunk(to<void>(form), id)); }
uint32_t vellum_entry_GetBMHD(uint32_t form) { return word(vellum::GetBMHD(to<void>(form))); }
uint32_t vellum_entry_GetColorTab(uint32_t form, uint32_t table) {
    return uint32_t(vellum::GetColorTab(to<void>(form), to<uint16_t>(table)));
}
uint32_t vellum_entry_DecodePic(uint32_t form, uint32_t bitmap) {
    return uint32_t(vellum::DecodePic(to<void>(form), to<void>(bitmap)));
}
uint32_t vellum_entry_SaveBitMap(uint32_t name, uint32_t bitmap, uint32_t table, uint32_t flags) {
    return uint32_t(vellum::SaveBitMap(to<const char>(name), to<void>(bitmap), to<const uint16_t>(table), flags));
}
uint32_t vellum_entry_SaveClip(uint32_t name, uint32_t bitmap, uint32_t table, uint32_t flags, uint32_t left,
                               uint32_t top, uint32_t width, uint32_t height) {
    return uint32_t(vellum::SaveClip(to<const char>(name), to<void>(bitmap), to<const uint16_t>(table), flags,
                                     int32_t(left), int32_t(top), int32_t(width), int32_t(height)));
}
uint32_t vellum_entry_IFFError() { return uint32_t(vellum::IFFError()); }
uint32_t vellum_entry_GetViewModes(uint32_t form) { return vellum::GetViewModes(to<void>(form)); }
uint32_t vellum_entry_ModifyFrame(uint32_t form, uint32_t bitmap) {
    return uint32_t(vellum::ModifyFrame(to<void>(form), to<void>(bitmap)));
}
uint32_t vellum_entry_OpenIFF(uint32_t name, uint32_t mode) {
    return word(vellum::OpenIFF(to<const char>(name), int32_t(mode)));
}
uint32_t vellum_entry_PushChunk(uint32_t iff, uint32_t type, uint32_t id) {
    return uint32_t(vellum::PushChunk(to<void>(iff), type, id));
}
uint32_t vellum_entry_PopChunk(uint32_t iff) { return uint32_t(vellum::PopChunk(to<void>(iff))); }
uint32_t vellum_entry_WriteChunkBytes(uint32_t iff, uint32_t buffer, uint32_t length) {
    return uint32_t(vellum::WriteChunkBytes(to<void>(iff), to<const void>(buffer), int32_t(length)));
}
uint32_t vellum_entry_CompressBlock(uint32_t source, uint32_t dest, uint32_t sourceLength, uint32_t capacity) {
    return uint32_t(vellum::CompressBlock(to<const void>(source), to<void>(dest), sourceLength, capacity));
}
uint32_t vellum_entry_DecompressBlock(uint32_t source, uint32_t dest, uint32_t sourceLength, uint32_t destLength) {
    return uint32_t(vellum::DecompressBlock(to<const void>(source), to<void>(dest), sourceLength, destLength));
}

} // extern "C"
