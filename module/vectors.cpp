// The vector table of the "main" interface, and the two routines that concern the record itself.
#include "module.h"

extern "C" {

const APTR main_vectors[VELL_SLOT_COUNT + 1] = {
    (APTR)_Vellum_Obtain,               // 0
    (APTR)_Vellum_Release,              // 1
    0,                                  // 2
    0,                                  // 3
    (APTR)_Vellum_VELL_CloseIFF,        // 4
    (APTR)_Vellum_VELL_FindChunk,       // 5
    (APTR)_Vellum_VELL_GetBMHD,         // 6
    (APTR)_Vellum_VELL_GetColorTab,     // 7
    (APTR)_Vellum_VELL_DecodePic,       // 8
    (APTR)_Vellum_VELL_SaveBitMap,      // 9
    (APTR)_Vellum_VELL_SaveClip,        // 10
    (APTR)_Vellum_VELL_IFFError,        // 11
    (APTR)_Vellum_VELL_GetViewModes,    // 12
    0,                                  // 13
    (APTR)_Vellum_VELL_ModifyFrame,     // 14
    0,                                  // 15
    0,                                  // 16
    0,                                  // 17
    (APTR)_Vellum_VELL_OpenIFF,         // 18
    (APTR)_Vellum_VELL_PushChunk,       // 19
    (APTR)_Vellum_VELL_PopChunk,        // 20
    (APTR)_Vellum_VELL_WriteChunkBytes, // 21
    (APTR)_Vellum_VELL_CompressBlock,   // 22
    (APTR)_Vellum_VELL_DecompressBlock, // 23
    VECTOR_TABLE_END,
};

// Programs on several threads may hold the same record: the count changes atomically.
ULONG _Vellum_Obtain(struct VellumIFace *Self) {
    return __atomic_fetch_add(&Self->Data.RefCount, 1, __ATOMIC_ACQ_REL);
}

ULONG _Vellum_Release(struct VellumIFace *Self) {
    return __atomic_fetch_sub(&Self->Data.RefCount, 1, __ATOMIC_ACQ_REL);
}
}
