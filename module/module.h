// The pieces of vellum.library.main that its files share.
#ifndef MODULE_MODULE_H
#define MODULE_MODULE_H

#include <exec/interfaces.h>
#include <exec/resident.h>
#include <interfaces/vellum.h>

// The routine type of an interface slot: what the slot points to.
template <typename Slot>
struct SlotRoutine;
template <typename Result, typename... Arguments>
struct SlotRoutine<Result (*)(Arguments...)> {
    typedef Result Type(Arguments...);
};

extern "C" {

// One word per slot of the "main" interface, then the end marker.
extern const APTR main_vectors[VELL_SLOT_COUNT + 1];
extern struct Resident MyResident;

void InitFunction(APTR, APTR, struct ExecBase *SysBase);
void _start(void);

ULONG _Vellum_Obtain(struct VellumIFace *Self);
ULONG _Vellum_Release(struct VellumIFace *Self);

// The forwarding routines, _Vellum_VELL_OpenIFF and so on: one per operation of the operation table, of the
// type that the interface gives its slot.
#define VELL_OP(slot, name, offset, result, ...)                                                                       \
    SlotRoutine<decltype(VellumIFace::VELL_##name)>::Type _Vellum_VELL_##name;
#include <libraries/vellum_ops.def>
#undef VELL_OP
}

#endif
