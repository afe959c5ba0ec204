// The pieces of vellum.library.main that its files share.
#ifndef MODULE_MODULE_H
#define MODULE_MODULE_H

#include <exec/interfaces.h>
#include <exec/resident.h>
#include <interfaces/vellum.h>

extern "C" {

// One word per slot of the "main" interface, then the end marker.
extern const APTR main_vectors[VELL_SLOT_COUNT + 1];
extern struct Resident MyResident;

void InitFunction(APTR, APTR, struct ExecBase *SysBase);
void _start(void);

ULONG _Vellum_Obtain(struct VellumIFace *Self);
ULONG _Vellum_Release(struct VellumIFace *Self);

void _Vellum_VELL_CloseIFF(struct VellumIFace *Self, APTR iff);
APTR _Vellum_VELL_FindChunk(struct VellumIFace *Self, APTR form, ULONG id);
struct BitMapHeader *_Vellum_VELL_GetBMHD(struct VellumIFace *Self, APTR form);
LONG _Vellum_VELL_GetColorTab(struct VellumIFace *Self, APTR form, UWORD *colorTable);
BOOL _Vellum_VELL_DecodePic(struct VellumIFace *Self, APTR form, struct BitMap *bitmap);
BOOL _Vellum_VELL_SaveBitMap(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap,
                             const UWORD *colorTable, ULONG flags);
BOOL _Vellum_VELL_SaveClip(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap,
                           const UWORD *colorTable, ULONG flags, LONG left, LONG top, LONG width,
                           LONG height);
LONG _Vellum_VELL_IFFError(struct VellumIFace *Self);
ULONG _Vellum_VELL_GetViewModes(struct VellumIFace *Self, APTR form);
BOOL _Vellum_VELL_ModifyFrame(struct VellumIFace *Self, APTR form, struct BitMap *bitmap);
APTR _Vellum_VELL_OpenIFF(struct VellumIFace *Self, CONST_STRPTR name, LONG mode);
LONG _Vellum_VELL_PushChunk(struct VellumIFace *Self, APTR iff, ULONG type, ULONG id);
LONG _Vellum_VELL_PopChunk(struct VellumIFace *Self, APTR iff);
LONG _Vellum_VELL_WriteChunkBytes(struct VellumIFace *Self, APTR iff, CONST_APTR buffer, LONG length);
LONG _Vellum_VELL_CompressBlock(struct VellumIFace *Self, CONST_APTR source, APTR dest,
                                ULONG sourceLength, ULONG destCapacity);
LONG _Vellum_VELL_DecompressBlock(struct VellumIFace *Self, CONST_APTR source, APTR dest,
                                  ULONG sourceLength, ULONG destLength);
}

#endif
