// The forwarding routines: each call becomes one request to the 68k emulator.
//
// A routine builds its request in its own frame: the entry offset, one register tag per argument
// in argument order, the library base in A6, the end tag. The emulator writes the requested
// registers into the current emulated register set, so the routine saves beforehand the ones the
// 68k calling convention preserves (A6 always, and D2-D4/A2 where the request loads them) and puts
// them back afterwards. D0, D1, A0 and A1 are the legacy routine's to change.
#include "module.h"

#include <exec/execbase.h>
#include <interfaces/exec.h>

namespace {

// Words of the current emulated register set.
enum : UBYTE { RD2 = 2, RD3 = 3, RD4 = 4, RA2 = 10, RA6 = 14 };

const UBYTE SaveA6[] = {RA6};
const UBYTE SaveA2A6[] = {RA2, RA6};
const UBYTE SaveD2D3D4A2A6[] = {RD2, RD3, RD4, RA2, RA6};

inline ULONG Word(CONST_APTR address) { return (ULONG)(IPTR)address; }
inline ULONG Base(struct VellumIFace *Self) { return Word(Self->Data.LibBase); }
inline BOOL Truth(ULONG result) { return (BOOL)(WORD)(UWORD)result; }

template <size_t N>
inline __attribute__((always_inline)) ULONG Forward(struct VellumIFace *Self, const ULONG *request,
                                                    const UBYTE (&saved)[N]) {
    struct ExecIFace *IExec = (struct ExecIFace *)Self->Data.IExecPrivate;
    struct EmulatorRegisters *regs = ((struct ExecBase *)IExec->Data.LibBase)->EmulatorRegs;
    ULONG values[N];
    for (size_t i = 0; i < N; ++i) values[i] = regs->R[saved[i]];
    ULONG result = IExec->EmulateTags(IExec, Self->Data.LibBase, request);
    for (size_t i = 0; i < N; ++i) regs->R[saved[i]] = values[i];
    return result;
}

#define OFFSET(slot) (ULONG)VELL_ENTRY_OFFSET(VELL_SLOT_##slot)

} // namespace

extern "C" {

void _Vellum_VELL_CloseIFF(struct VellumIFace *Self, APTR iff) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(CloseIFF), EMU_A0 + 1, Word(iff), EMU_A0 + 6, Base(Self),
                             TAG_END};
    Forward(Self, request, SaveA6);
}

APTR _Vellum_VELL_FindChunk(struct VellumIFace *Self, APTR form, ULONG id) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(FindChunk), EMU_A0 + 1, Word(form), EMU_D0, id,
                             EMU_A0 + 6, Base(Self), TAG_END};
    return (APTR)(IPTR)Forward(Self, request, SaveA6);
}

struct BitMapHeader *_Vellum_VELL_GetBMHD(struct VellumIFace *Self, APTR form) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(GetBMHD), EMU_A0 + 1, Word(form), EMU_A0 + 6, Base(Self),
                             TAG_END};
    return (struct BitMapHeader *)(IPTR)Forward(Self, request, SaveA6);
}

LONG _Vellum_VELL_GetColorTab(struct VellumIFace *Self, APTR form, UWORD *colorTable) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(GetColorTab), EMU_A0 + 1, Word(form), EMU_A0, Word(colorTable),
                             EMU_A0 + 6, Base(Self), TAG_END};
    return (LONG)Forward(Self, request, SaveA6);
}

BOOL _Vellum_VELL_DecodePic(struct VellumIFace *Self, APTR form, struct BitMap *bitmap) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(DecodePic), EMU_A0 + 1, Word(form), EMU_A0, Word(bitmap),
                             EMU_A0 + 6, Base(Self), TAG_END};
    return Truth(Forward(Self, request, SaveA6));
}

BOOL _Vellum_VELL_SaveBitMap(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap,
                             const UWORD *colorTable, ULONG flags) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(SaveBitMap), EMU_A0, Word(name), EMU_A0 + 1, Word(bitmap),
                             EMU_A0 + 2, Word(colorTable), EMU_D0, flags, EMU_A0 + 6, Base(Self), TAG_END};
    return Truth(Forward(Self, request, SaveA2A6));
}

BOOL _Vellum_VELL_SaveClip(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap,
                           const UWORD *colorTable, ULONG flags, LONG left, LONG top, LONG width,
                           LONG height) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(SaveClip), EMU_A0, Word(name), EMU_A0 + 1, Word(bitmap),
                             EMU_A0 + 2, Word(colorTable), EMU_D0, flags, EMU_D0 + 1, (ULONG)left,
                             EMU_D0 + 2, (ULONG)top, EMU_D0 + 3, (ULONG)width, EMU_D0 + 4, (ULONG)height,
                             EMU_A0 + 6, Base(Self), TAG_END};
    return Truth(Forward(Self, request, SaveD2D3D4A2A6));
}

LONG _Vellum_VELL_IFFError(struct VellumIFace *Self) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(IFFError), EMU_A0 + 6, Base(Self), TAG_END};
    return (LONG)Forward(Self, request, SaveA6);
}

ULONG _Vellum_VELL_GetViewModes(struct VellumIFace *Self, APTR form) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(GetViewModes), EMU_A0 + 1, Word(form), EMU_A0 + 6, Base(Self),
                             TAG_END};
    return Forward(Self, request, SaveA6);
}

BOOL _Vellum_VELL_ModifyFrame(struct VellumIFace *Self, APTR form, struct BitMap *bitmap) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(ModifyFrame), EMU_A0 + 1, Word(form), EMU_A0, Word(bitmap),
                             EMU_A0 + 6, Base(Self), TAG_END};
    return Truth(Forward(Self, request, SaveA6));
}

APTR _Vellum_VELL_OpenIFF(struct VellumIFace *Self, CONST_STRPTR name, LONG mode) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(OpenIFF), EMU_A0, Word(name), EMU_D0, (ULONG)mode,
                             EMU_A0 + 6, Base(Self), TAG_END};
    return (APTR)(IPTR)Forward(Self, request, SaveA6);
}

LONG _Vellum_VELL_PushChunk(struct VellumIFace *Self, APTR iff, ULONG type, ULONG id) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(PushChunk), EMU_A0, Word(iff), EMU_D0, type, EMU_D0 + 1, id,
                             EMU_A0 + 6, Base(Self), TAG_END};
    return (LONG)Forward(Self, request, SaveA6);
}

LONG _Vellum_VELL_PopChunk(struct VellumIFace *Self, APTR iff) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(PopChunk), EMU_A0, Word(iff), EMU_A0 + 6, Base(Self), TAG_END};
    return (LONG)Forward(Self, request, SaveA6);
}

LONG _Vellum_VELL_WriteChunkBytes(struct VellumIFace *Self, APTR iff, CONST_APTR buffer, LONG length) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(WriteChunkBytes), EMU_A0, Word(iff), EMU_A0 + 1, Word(buffer),
                             EMU_D0, (ULONG)length, EMU_A0 + 6, Base(Self), TAG_END};
    return (LONG)Forward(Self, request, SaveA6);
}

LONG _Vellum_VELL_CompressBlock(struct VellumIFace *Self, CONST_APTR source, APTR dest, ULONG sourceLength,
                                ULONG destCapacity) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(CompressBlock), EMU_A0, Word(source), EMU_A0 + 1, Word(dest),
                             EMU_D0, sourceLength, EMU_D0 + 1, destCapacity, EMU_A0 + 6, Base(Self), TAG_END};
    return (LONG)Forward(Self, request, SaveA6);
}

LONG _Vellum_VELL_DecompressBlock(struct VellumIFace *Self, CONST_APTR source, APTR dest, ULONG sourceLength,
                                  ULONG destLength) {
    const ULONG request[] = {EMU_EntryOffset, OFFSET(DecompressBlock), EMU_A0, Word(source), EMU_A0 + 1, Word(dest),
                             EMU_D0, sourceLength, EMU_D0 + 1, destLength, EMU_A0 + 6, Base(Self), TAG_END};
    return (LONG)Forward(Self, request, SaveA6);
}
}
