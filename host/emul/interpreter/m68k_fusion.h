// Compare and branch in one operation. Compiled code tests a value and branches on it at nearly
// every step (CMP, TST, MOVE, SUBQ, then Bcc): for such a pair the block builder gives the first
// instruction a handler that does its own work and then the branch's, reading the condition
// straight from the values it has just compared, and steps over the branch's Op. The branch's Op
// stays in place for code that jumps to it.
#ifndef HOST_EMUL_M68K_FUSION_H
#define HOST_EMUL_M68K_FUSION_H

#include "host/emul/interpreter/m68k_cpu.h"

#include <array>
#include <unordered_map>

namespace host::emul::m68k {

template <unsigned CC>
struct Branch {
    static Op *run(Cpu &c, Op *op) { return test<CC>(c) ? chainTaken(c, jumpToTarget(c, op)) : chain(c, op + 1); }
};

// The condition of a conditional branch's handler (2-15), or -1 for any other handler.
int branchCondition(Handler run);

// First's work, then the branch that follows it, op + 1. First runs with the fuel of one
// handler, so that it hands back op + 1 without running on into it. A First never stores to
// memory (compares, tests, moves and arithmetic into registers), so it cannot stop the chain.
template <Handler First, unsigned CC>
Op *thenBranch(Cpu &c, Op *op) {
    const uint32_t fuel = c.fuel;
    c.fuel = 1;
    First(c, op);
    c.fuel = fuel;
    Op *const branch = op + 1;
    if (branch->run != &Branch<CC>::run) [[unlikely]] // its bytes were written since
        return branch;
    return test<CC>(c) ? chainTaken(c, jumpToTarget(c, branch)) : chain(c, op + 2);
}

template <Handler First>
inline constexpr std::array<Handler, 16> kThenBranch = {nullptr,
                                                        nullptr,
                                                        &thenBranch<First, 2>,
                                                        &thenBranch<First, 3>,
                                                        &thenBranch<First, 4>,
                                                        &thenBranch<First, 5>,
                                                        &thenBranch<First, 6>,
                                                        &thenBranch<First, 7>,
                                                        &thenBranch<First, 8>,
                                                        &thenBranch<First, 9>,
                                                        &thenBranch<First, 10>,
                                                        &thenBranch<First, 11>,
                                                        &thenBranch<First, 12>,
                                                        &thenBranch<First, 13>,
                                                        &thenBranch<First, 14>,
                                                        &thenBranch<First, 15>};

// The handlers that may go first in a pair, with their fused forms.
using Fusions = std::unordered_map<Handler, const std::array<Handler, 16> *>;

template <Handler First>
void addFusion(Fusions &fusions) {
    fusions.emplace(First, &kThenBranch<First>);
}

template <typename F, EaKind... K>
void addFusions(Fusions &fusions) {
    (addFusion<&F::template run<K>>(fusions), ...);
}

// Each family's share (m68k_arith.cpp, m68k_move.cpp, ...).
void addArithFusions(Fusions &fusions);
void addImmediateFusions(Fusions &fusions);
void addMoveFusions(Fusions &fusions);
void addUnaryFusions(Fusions &fusions);

// The fused form of `first` followed by a branch on condition cc, or null.
Handler fuseWithBranch(Handler first, int cc);

} // namespace host::emul::m68k

#endif
