// Obtain and Release of the hosted platform's own interfaces (exec, graphics, intuition): one
// rule for all of them, the one InterfaceData::RefCount states. Atomic, as any thread may hold
// an interface.
#ifndef HOST_EXEC_INTERFACE_COUNT_H
#define HOST_EXEC_INTERFACE_COUNT_H

#include <exec/interfaces.h>

namespace host {

// Adds one hold; answers the count before it.
template <typename IFace>
ULONG obtainInterface(IFace *self) {
    return __atomic_fetch_add(&self->Data.RefCount, 1, __ATOMIC_ACQ_REL);
}

// Takes one hold; answers the count before it. Nothing else happens, at 0 neither.
template <typename IFace>
ULONG releaseInterface(IFace *self) {
    return __atomic_fetch_sub(&self->Data.RefCount, 1, __ATOMIC_ACQ_REL);
}

} // namespace host

#endif
