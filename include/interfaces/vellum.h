// The "main" interface of vellum.library, version 1, slot by slot.
//
// Truth values come back as 16-bit BOOLs (sign-extended when widened); the other results are
// whole 32-bit words. On the platform slot i lies at byte 60 + 4 * i of the record. The module
// checks each operation's slot and result here against libraries/vellum_ops.def.
#ifndef INTERFACES_VELLUM_H
#define INTERFACES_VELLUM_H

#include <exec/interfaces.h>
#include <graphics/gfx.h>
#include <libraries/vellum.h>

// The slots as a table, a number to each (clang-format would pull the wrapped ones apart).
// clang-format off
struct VellumIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct VellumIFace *Self);                                            // 0
    ULONG (*Release)(struct VellumIFace *Self);                                           // 1
    APTR Reserved2;                                                                       // 2
    APTR Reserved3;                                                                       // 3
    void (*VELL_CloseIFF)(struct VellumIFace *Self, APTR iff);                            // 4
    APTR (*VELL_FindChunk)(struct VellumIFace *Self, APTR form, ULONG id);                // 5
    struct BitMapHeader *(*VELL_GetBMHD)(struct VellumIFace *Self, APTR form);            // 6
    LONG (*VELL_GetColorTab)(struct VellumIFace *Self, APTR form, UWORD *colorTable);     // 7
    BOOL (*VELL_DecodePic)(struct VellumIFace *Self, APTR form, struct BitMap *bitmap);   // 8
    BOOL (*VELL_SaveBitMap)(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap,
                            const UWORD *colorTable, ULONG flags);                        // 9
    BOOL (*VELL_SaveClip)(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap,
                          const UWORD *colorTable, ULONG flags, LONG left, LONG top, LONG width,
                          LONG height);                                                   // 10
    LONG (*VELL_IFFError)(struct VellumIFace *Self);                                      // 11
    ULONG (*VELL_GetViewModes)(struct VellumIFace *Self, APTR form);                      // 12
    APTR Reserved13;                                                                      // 13
    BOOL (*VELL_ModifyFrame)(struct VellumIFace *Self, APTR form, struct BitMap *bitmap); // 14
    APTR Reserved15;                                                                      // 15
    APTR Reserved16;                                                                      // 16
    APTR Reserved17;                                                                      // 17
    APTR (*VELL_OpenIFF)(struct VellumIFace *Self, CONST_STRPTR name, LONG mode);         // 18
    LONG (*VELL_PushChunk)(struct VellumIFace *Self, APTR iff, ULONG type, ULONG id);     // 19
    LONG (*VELL_PopChunk)(struct VellumIFace *Self, APTR iff);                            // 20
    LONG (*VELL_WriteChunkBytes)(struct VellumIFace *Self, APTR iff, CONST_APTR buffer,
                                 LONG length);                                            // 21
    LONG (*VELL_CompressBlock)(struct VellumIFace *Self, CONST_APTR source, APTR dest,
                               ULONG sourceLength, ULONG destCapacity);                   // 22
    LONG (*VELL_DecompressBlock)(struct VellumIFace *Self, CONST_APTR source, APTR dest,
                                 ULONG sourceLength, ULONG destLength);                   // 23
};
// clang-format on

#endif
