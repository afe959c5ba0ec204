// The portable core of vellum.library: the sixteen operations, freestanding C++.
//
// Compiled for m68k into the library image (legacy/m68k calls these from its entry stubs, one
// per jump-table entry, with the arguments taken from the 68k registers in the order given) and
// for the host, for unit tests, benchmarks and fuzzing. Addresses that the library stores in
// records shared with callers (the planes of a BitMap) are 32-bit words.
//
// Truth results are 1 or 0; the glue passes every result on in D0.
#ifndef VELLUM_CORE_H
#define VELLUM_CORE_H

#include <stddef.h>
#include <stdint.h>

namespace vellum {

void *OpenIFF(const char *name, int32_t mode);         // -120: A0, D0
void CloseIFF(void *handle);                           // -36:  A1
void *FindChunk(void *form, uint32_t id);              // -42:  A1, D0
void *GetBMHD(void *form);                             // -48:  A1
int32_t GetColorTab(void *form, uint16_t *colorTable); // -54:  A1, A0
int32_t DecodePic(void *form, void *bitmap);           // -60:  A1, A0
int32_t SaveBitMap(const char *name, void *bitmap, const uint16_t *colorTable,
                   uint32_t flags); // -66:  A0, A1, A2, D0
int32_t SaveClip(const char *name, void *bitmap, const uint16_t *colorTable, uint32_t flags, int32_t left, int32_t top,
                 int32_t width, int32_t height);                        // -72: A0 A1 A2 D0 D1 D2 D3 D4
int32_t IFFError();                                                     // -78
uint32_t GetViewModes(void *form);                                      // -84:  A1
int32_t ModifyFrame(void *form, void *bitmap);                          // -96:  A1, A0
int32_t PushChunk(void *iff, uint32_t type, uint32_t id);               // -126: A0, D0, D1
int32_t PopChunk(void *iff);                                            // -132: A0
int32_t WriteChunkBytes(void *iff, const void *buffer, int32_t length); // -138: A0, A1, D0
int32_t CompressBlock(const void *source, void *dest, uint32_t sourceLength,
                      uint32_t destCapacity); // -144: A0, A1, D0, D1
int32_t DecompressBlock(const void *source, void *dest, uint32_t sourceLength,
                        uint32_t destLength); // -150: A0, A1, D0, D1

} // namespace vellum

#endif
