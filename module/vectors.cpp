// The vector table of the "main" interface, and the two routines that concern the record itself.
#include "module.h"

#include <stddef.h>
#include <type_traits>

namespace {

// The routine in each slot: the record's own two, one per operation of the operation table, none elsewhere.
template <int Slot>
constexpr auto Routine = nullptr;
template <>
constexpr auto Routine<VELL_SLOT_Obtain> = &_Vellum_Obtain;
template <>
constexpr auto Routine<VELL_SLOT_Release> = &_Vellum_Release;
#define VELL_OP(slot, name, offset, result, ...)                                                                       \
    template <>                                                                                                        \
    constexpr auto Routine<slot> = &_Vellum_VELL_##name;
#include <libraries/vellum_ops.def>
#undef VELL_OP

// The written-out interface agrees with the operation table: each operation's slot lies at its place in the
// record, its routine gives the table's kind of result, and the entry offset follows the slot.
enum ResultKind { NONE, WORD32, TRUTH16 };

template <typename Result>
constexpr int KindOf() {
    if constexpr (std::is_void_v<Result>) return NONE;
    else if constexpr (std::is_same_v<Result, BOOL>) return TRUTH16;
    else if constexpr (std::is_pointer_v<Result> || (std::is_integral_v<Result> && sizeof(Result) == 4)) return WORD32;
    else return -1;
}

template <typename Slot>
struct ResultOf;
template <typename Result, typename... Arguments>
struct ResultOf<Result (*)(Arguments...)> {
    static constexpr int kind = KindOf<Result>();
};

constexpr size_t SlotPlace(int slot) { return offsetof(struct VellumIFace, Obtain) + sizeof(APTR) * size_t(slot); }

#define VELL_OP(slot, name, offset, result, ...)                                                                       \
    static_assert(offsetof(struct VellumIFace, VELL_##name) == SlotPlace(slot),                                        \
                  "VELL_" #name " lies in the interface at the slot that the operation table gives it");               \
    static_assert(ResultOf<decltype(VellumIFace::VELL_##name)>::kind == result,                                        \
                  "VELL_" #name " gives the kind of result that the operation table gives it");                        \
    static_assert(VELL_ENTRY_OFFSET(slot) == (offset), "VELL_" #name "'s entry offset follows from its slot");         \
    static_assert(slot > VELL_SLOT_Release && slot < VELL_SLOT_COUNT, "VELL_" #name "'s slot is an operation's");
#include <libraries/vellum_ops.def>
#undef VELL_OP
static_assert(sizeof(struct VellumIFace) == SlotPlace(VELL_SLOT_COUNT), "the record ends behind its last slot");

} // namespace

extern "C" {

#define VECTOR(slot) (APTR) Routine<slot>
const APTR main_vectors[VELL_SLOT_COUNT + 1] = {
    VECTOR(0),  VECTOR(1),  VECTOR(2),  VECTOR(3),  VECTOR(4),  VECTOR(5),  VECTOR(6),        VECTOR(7),  VECTOR(8),
    VECTOR(9),  VECTOR(10), VECTOR(11), VECTOR(12), VECTOR(13), VECTOR(14), VECTOR(15),       VECTOR(16), VECTOR(17),
    VECTOR(18), VECTOR(19), VECTOR(20), VECTOR(21), VECTOR(22), VECTOR(23), VECTOR_TABLE_END,
};
static_assert(VELL_SLOT_COUNT == 24, "one VECTOR per slot above");

// Programs on several threads may hold the same record: the count changes atomically.
ULONG _Vellum_Obtain(struct VellumIFace *Self) { return __atomic_fetch_add(&Self->Data.RefCount, 1, __ATOMIC_ACQ_REL); }

ULONG _Vellum_Release(struct VellumIFace *Self) {
    return __atomic_fetch_sub(&Self->Data.RefCount, 1, __ATOMIC_ACQ_REL);
}
}
