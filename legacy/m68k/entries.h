// The library's entry points: the stubs that the jump table names (entry_stubs.S) and the
// routines they call (entries.cpp).
#ifndef VELLUM_M68K_ENTRIES_H
#define VELLUM_M68K_ENTRIES_H

#include <stdint.h>

extern "C" {

// Register-convention entry points: never called from C, only their addresses are taken.
void vellum_stub_CloseIFF();
void vellum_stub_FindChunk();
void vellum_stub_GetBMHD();
void vellum_stub_GetColorTab();
void vellum_stub_DecodePic();
void vellum_stub_SaveBitMap();
void vellum_stub_SaveClip();
void vellum_stub_IFFError();
void vellum_stub_GetViewModes();
void vellum_stub_ModifyFrame();
void vellum_stub_OpenIFF();
void vellum_stub_PushChunk();
void vellum_stub_PopChunk();
void vellum_stub_WriteChunkBytes();
void vellum_stub_CompressBlock();
void vellum_stub_DecompressBlock();
void vellum_stub_nothing(); // returns 0

// The C routines behind the stubs, one per operation, every argument and result a 32-bit word.
uint32_t vellum_entry_CloseIFF(uint32_t handle);
uint32_t vellum_entry_FindChunk(uint32_t form, uint32_t id);
uint32_t vellum_entry_GetBMHD(uint32_t form);
uint32_t vellum_entry_GetColorTab(uint32_t form, uint32_t table);
uint32_t vellum_entry_DecodePic(uint32_t form, uint32_t bitmap);
uint32_t vellum_entry_SaveBitMap(uint32_t name, uint32_t bitmap, uint32_t table, uint32_t flags);
uint32_t vellum_entry_SaveClip(uint32_t name, uint32_t bitmap, uint32_t table, uint32_t flags, uint32_t left,
                               uint32_t top, uint32_t width, uint32_t height);
uint32_t vellum_entry_IFFError();
uint32_t vellum_entry_GetViewModes(uint32_t form);
uint32_t vellum_entry_ModifyFrame(uint32_t form, uint32_t bitmap);
uint32_t vellum_entry_OpenIFF(uint32_t name, uint32_t mode);
uint32_t vellum_entry_PushChunk(uint32_t iff, uint32_t type, uint32_t id);
uint32_t vellum_entry_PopChunk(uint32_t iff);
uint32_t vellum_entry_WriteChunkBytes(uint32_t iff, uint32_t buffer, uint32_t length);
uint32_t vellum_entry_CompressBlock(uint32_t source, uint32_t dest, uint32_t sourceLength, uint32_t capacity);
uint32_t vellum_entry_DecompressBlock(uint32_t source, uint32_t dest, uint32_t sourceLength, uint32_t destLength);

// The init routine (called by _start): builds the jump table and the Library record and
// returns the library base.
uint32_t vellum_init();
}

#endif
