/*
 * Finds fused handlers for pairs of instructions, using the address of a handler as its identity.
 * Each table is filled on first use by the instruction families and only searched afterwards. A
 * null result means that the pair has no fused form.
 */
#include "host/emul/interpreter/m68k_fusion.h"

namespace host::emul::m68k {
namespace {

const Fusions &fusions() {
    static const Fusions table = [] {
        Fusions t;
        addArithFusions(t);
        addImmediateFusions(t);
        addMoveFusions(t);
        addUnaryFusions(t);
        return t;
    }();
    return table;
}

template <size_t... I>
constexpr std::array<Handler, 16> branchHandlers(std::index_sequence<I...>) {
    return {&Branch<I>::run...};
}
constexpr std::array<Handler, 16> kBranches = branchHandlers(std::make_index_sequence<16>());

} // namespace

int branchCondition(Handler run) {
    // Conditions 0 and 1 are true and false, which no conditional branch tests, so the search
    // starts at 2.
    for (int cc = 2; cc < 16; ++cc)
        if (kBranches[size_t(cc)] == run) return cc;
    return -1;
}

Handler fuseWithDecrement(Handler first, Handler next, bool linked) {
    static const DecrementFusions table = [] {
        DecrementFusions t;
        addMoveDecrementFusions(t);
        addArithDecrementFusions(t);
        return t;
    }();
    if (next != &DecrementAndBranch<kF>::run) return nullptr;
    auto it = table.find(first);
    if (it == table.end()) return nullptr;
    return linked ? it->second.linked : it->second.next;
}

Handler fuseWithBranch(Handler first, int cc) {
    // This also turns away the -1 that branchCondition gives for other handlers, before cc is used
    // as an index.
    if (cc < 2) return nullptr;
    auto it = fusions().find(first);
    return it == fusions().end() ? nullptr : (*it->second)[size_t(cc)];
}

} // namespace host::emul::m68k
