// vellum.library: reads IFF files and decodes ILBM pictures and ANIM frames.
//
// A 68k library. Native programs reach it through its "main" interface, version 1
// (interfaces/vellum.h); every call runs the library's own routine in the 68k emulator.
#ifndef LIBRARIES_VELLUM_H
#define LIBRARIES_VELLUM_H

#include <exec/types.h>

#define VELLUMNAME "vellum.library"
#define VELLUM_MAIN_NAME "vellum.library.main" // the interface module and its interface record
#define VELLUM_MIN_VERSION 23                  // the lowest version the programs accept
#define VELLUM_MAIN_VERSION 1                  // version of the "main" interface

// VELL_OpenIFF modes.
#define VELL_MODE_READ 0  // the whole file into memory: the handle is its image
#define VELL_MODE_WRITE 1 // a new file, written chunk by chunk

// VELL_SaveBitMap and VELL_SaveClip flags: bit 0 asks for ByteRun1; bits 16 to 31, when not 0,
// are the display modes written as a CAMG chunk.
#define VELL_SAVE_BYTERUN1 0x1UL

// IFF identifiers, as big-endian 32-bit words.
#define VELL_ID(a, b, c, d) (((ULONG)(a) << 24) | ((ULONG)(b) << 16) | ((ULONG)(c) << 8) | (ULONG)(d))
#define ID_FORM VELL_ID('F', 'O', 'R', 'M')
#define ID_ANIM VELL_ID('A', 'N', 'I', 'M')
#define ID_ILBM VELL_ID('I', 'L', 'B', 'M')

// The ILBM bitmap header (BMHD) as the file holds it: 20 bytes, big-endian.
struct BitMapHeader {
    BE_UWORD w, h;     // picture size in pixels
    BE_UWORD x, y;     // position (signed)
    UBYTE nPlanes;     // number of bit-planes
    UBYTE masking;     // 0 none, 1 mask plane, 2 transparent colour, 3 lasso
    UBYTE compression; // 0 none, 1 ByteRun1
    UBYTE pad1;
    BE_UWORD transparentColor;
    UBYTE xAspect, yAspect;
    BE_UWORD pageWidth, pageHeight;
};
static_assert(sizeof(struct BitMapHeader) == 20, "BMHD is the file's layout");

// Slots of the "main" interface: the record's own two, then one per operation of
// libraries/vellum_ops.def. The legacy entry offset of slot s is -(6 * s + 12).
enum VellumSlot {
    VELL_SLOT_Obtain = 0,
    VELL_SLOT_Release = 1,
#define VELL_OP(slot, name, offset, result, ...) VELL_SLOT_##name = slot,
#include <libraries/vellum_ops.def>
#undef VELL_OP
    VELL_SLOT_COUNT = 24
};

#define VELL_ENTRY_OFFSET(slot) (-(6 * (LONG)(slot) + 12))

#endif
