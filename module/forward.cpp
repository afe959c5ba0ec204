// The forwarding routines: each call becomes one request to the 68k emulator.
//
// A routine puts each argument in its register, in argument order; Forward builds the request
// from them in the routine's own frame: the entry offset of the routine's slot, one register tag
// per argument, the library base in A6, the end tag. The emulator writes the requested registers
// into the current emulated register set, so Forward saves beforehand the ones the 68k calling
// convention preserves (A6 always, and those of D2-D7/A2-A5 that the request loads) and puts
// them back afterwards. D0, D1, A0 and A1 are the legacy routine's to change.
//
// The compiler holds every routine to the operation table (libraries/vellum_ops.def): the slot it
// names gives the entry offset, its registers and their order are checked here against that
// slot's line, and its type is the interface's slot type (module.h), whose result kind is checked
// against the table (vectors.cpp).
#include "module.h"

#include <exec/execbase.h>
#include <interfaces/exec.h>

namespace {

// Words of the current emulated register set; the emulator's tag of register r is EMU_D0 + r.
enum Register : UBYTE { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7 };

constexpr bool Preserved(Register r) { return (r >= D2 && r <= D7) || (r >= A2 && r <= A5); }

// Each operation of the operation table: its slot and its registers.
struct Operation {
    int slot;
    int count;
    Register loads[8];
};

template <typename... Registers>
constexpr int Count(Registers...) {
    return sizeof...(Registers);
}

constexpr Operation kOperations[] = {
#define VELL_OP(slot, name, offset, result, ...) {slot, Count(__VA_ARGS__), {__VA_ARGS__}},
#include <libraries/vellum_ops.def>
#undef VELL_OP
};

// The slot is an operation of the operation table, and `Loads` are its registers in their order.
template <Register... Loads>
constexpr bool RegistersMatchTable(VellumSlot slot) {
    const Register loads[] = {Loads..., A7};
    for (const Operation &op : kOperations) {
        if (op.slot != slot) continue;
        if (op.count != int(sizeof...(Loads))) return false;
        for (int i = 0; i < op.count; ++i)
            if (op.loads[i] != loads[i]) return false;
        return true;
    }
    return false;
}

// One argument as its register receives it: a 32-bit word.
template <Register R>
struct Load {
    ULONG word;
};
// Every address of the platform fits the word. Where addresses are wider (a 64-bit host), one
// above 4 GiB cut to 32 bits would name other memory: it goes as the last address instead, where
// nothing lies, so that the 68k library's first access to it is reported as a fault.
constexpr ULONG kNowhere = 0xFFFFFFFF;
template <Register R>
inline Load<R> InRegister(CONST_APTR address) {
    const IPTR value = (IPTR)address;
    if constexpr (sizeof(IPTR) > sizeof(ULONG))
        if (value > kNowhere) return {kNowhere};
    return {(ULONG)value};
}
template <Register R>
inline Load<R> InRegister(ULONG value) {
    return {value};
}

// The registers a request that loads `Loads` must save: A6, and the preserved ones it loads.
template <Register... Loads>
struct Saved {
    Register registers[sizeof...(Loads) + 1];
    int count;
};
template <Register... Loads>
constexpr Saved<Loads...> SavedFor() {
    Saved<Loads...> saved{};
    const Register candidates[] = {Loads..., A6};
    for (Register r : candidates)
        if (r == A6 || Preserved(r)) saved.registers[saved.count++] = r;
    return saved;
}
template <Register... Loads>
constexpr Saved<Loads...> kSaved = SavedFor<Loads...>();

// Called by the routine of a slot, which names it: Forward<VELL_SLOT_FindChunk>(Self, InRegister<A1>(form),
// InRegister<D0>(id)).
template <VellumSlot Slot, Register... Loads>
inline __attribute__((always_inline)) ULONG Forward(struct VellumIFace *Self, Load<Loads>... loads) {
    static_assert(RegistersMatchTable<Loads...>(Slot),
                  "a forwarding routine loads the registers that the operation table gives its slot, in that order");
    constexpr const Saved<Loads...> &saved = kSaved<Loads...>;

    struct ExecIFace *IExec = (struct ExecIFace *)Self->Data.IExecPrivate;
    struct EmulatorRegisters *regs = ((struct ExecBase *)IExec->Data.LibBase)->EmulatorRegs;
    ULONG request[2 * sizeof...(Loads) + 5];
    ULONG *word = request;
    *word++ = EMU_EntryOffset;
    *word++ = (ULONG)VELL_ENTRY_OFFSET(Slot);
    ((*word++ = EMU_D0 + Loads, *word++ = loads.word), ...);
    *word++ = EMU_D0 + A6;
    *word++ = (ULONG)(IPTR)Self->Data.LibBase;
    *word = TAG_END;

    ULONG values[saved.count];
    for (int i = 0; i < saved.count; ++i) values[i] = regs->R[saved.registers[i]];
    ULONG result = IExec->EmulateTags(IExec, Self->Data.LibBase, request);
    for (int i = 0; i < saved.count; ++i) regs->R[saved.registers[i]] = values[i];
    return result;
}

inline BOOL Truth(ULONG result) { return (BOOL)(WORD)(UWORD)result; }

} // namespace

extern "C" {

void _Vellum_VELL_CloseIFF(struct VellumIFace *Self, APTR iff) {
    Forward<VELL_SLOT_CloseIFF>(Self, InRegister<A1>(iff));
}

APTR _Vellum_VELL_FindChunk(struct VellumIFace *Self, APTR form, ULONG id) {
    return (APTR)(IPTR)Forward<VELL_SLOT_FindChunk>(Self, InRegister<A1>(form), InRegister<D0>(id));
}

struct BitMapHeader *_Vellum_VELL_GetBMHD(struct VellumIFace *Self, APTR form) {
    return (struct BitMapHeader *)(IPTR)Forward<VELL_SLOT_GetBMHD>(Self, InRegister<A1>(form));
}

LONG _Vellum_VELL_GetColorTab(struct VellumIFace *Self, APTR form, UWORD *colorTable) {
    return (LONG)Forward<VELL_SLOT_GetColorTab>(Self, InRegister<A1>(form), InRegister<A0>(colorTable));
}

BOOL _Vellum_VELL_DecodePic(struct VellumIFace *Self, APTR form, struct BitMap *bitmap) {
    return Truth(Forward<VELL_SLOT_DecodePic>(Self, InRegister<A1>(form), InRegister<A0>(bitmap)));
}

BOOL _Vellum_VELL_SaveBitMap(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap,
                             const UWORD *colorTable, ULONG flags) {
    return Truth(Forward<VELL_SLOT_SaveBitMap>(Self, InRegister<A0>(name), InRegister<A1>(bitmap),
                                               InRegister<A2>(colorTable), InRegister<D0>(flags)));
}

BOOL _Vellum_VELL_SaveClip(struct VellumIFace *Self, CONST_STRPTR name, struct BitMap *bitmap, const UWORD *colorTable,
                           ULONG flags, LONG left, LONG top, LONG width, LONG height) {
    return Truth(Forward<VELL_SLOT_SaveClip>(Self, InRegister<A0>(name), InRegister<A1>(bitmap),
                                             InRegister<A2>(colorTable), InRegister<D0>(flags), InRegister<D1>(left),
                                             InRegister<D2>(top), InRegister<D3>(width), InRegister<D4>(height)));
}

LONG _Vellum_VELL_IFFError(struct VellumIFace *Self) { return (LONG)Forward<VELL_SLOT_IFFError>(Self); }

ULONG _Vellum_VELL_GetViewModes(struct VellumIFace *Self, APTR form) {
    return Forward<VELL_SLOT_GetViewModes>(Self, InRegister<A1>(form));
}

BOOL _Vellum_VELL_ModifyFrame(struct VellumIFace *Self, APTR form, struct BitMap *bitmap) {
    return Truth(Forward<VELL_SLOT_ModifyFrame>(Self, InRegister<A1>(form), InRegister<A0>(bitmap)));
}

APTR _Vellum_VELL_OpenIFF(struct VellumIFace *Self, CONST_STRPTR name, LONG mode) {
    return (APTR)(IPTR)Forward<VELL_SLOT_OpenIFF>(Self, InRegister<A0>(name), InRegister<D0>(mode));
}

LONG _Vellum_VELL_PushChunk(struct VellumIFace *Self, APTR iff, ULONG type, ULONG id) {
    return (LONG)Forward<VELL_SLOT_PushChunk>(Self, InRegister<A0>(iff), InRegister<D0>(type), InRegister<D1>(id));
}

LONG _Vellum_VELL_PopChunk(struct VellumIFace *Self, APTR iff) {
    return (LONG)Forward<VELL_SLOT_PopChunk>(Self, InRegister<A0>(iff));
}

LONG _Vellum_VELL_WriteChunkBytes(struct VellumIFace *Self, APTR iff, CONST_APTR buffer, LONG length) {
    return (LONG)Forward<VELL_SLOT_WriteChunkBytes>(Self, InRegister<A0>(iff), InRegister<A1>(buffer),
                                                    InRegister<D0>(length));
}

LONG _Vellum_VELL_CompressBlock(struct VellumIFace *Self, CONST_APTR source, APTR dest, ULONG sourceLength,
                                ULONG destCapacity) {
    return (LONG)Forward<VELL_SLOT_CompressBlock>(Self, InRegister<A0>(source), InRegister<A1>(dest),
                                                  InRegister<D0>(sourceLength), InRegister<D1>(destCapacity));
}

LONG _Vellum_VELL_DecompressBlock(struct VellumIFace *Self, CONST_APTR source, APTR dest, ULONG sourceLength,
                                  ULONG destLength) {
    return (LONG)Forward<VELL_SLOT_DecompressBlock>(Self, InRegister<A0>(source), InRegister<A1>(dest),
                                                    InRegister<D0>(sourceLength), InRegister<D1>(destLength));
}
}
