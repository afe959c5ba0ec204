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

// DBcc: unless cc holds, the low word of Dn counts down, and the branch is taken until it
// passes 0 (to -1).
template <unsigned CC>
struct DecrementAndBranch {
    static Op *run(Cpu &c, Op *op) {
        if (test<CC>(c)) return chain(c, op + 1);
        const uint32_t count = (c.r[op->rx] - 1) & 0xFFFF;
        setLow<kWord>(c.r[op->rx], count);
        return count != 0xFFFF ? chainTaken(c, jumpToTarget(c, op)) : chain(c, op + 1);
    }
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

// First's work, then the DBRA (DBF) that follows it: a loop of one instruction and its DBRA
// runs in one handler. First may store into decoded code (it stops the chain then), so the
// DBRA runs on its own after that.
template <Handler First>
Op *thenDecrement(Cpu &c, Op *op) {
    const uint32_t fuel = c.fuel;
    c.fuel = 1;
    First(c, op);
    Op *const branch = op + 1;
    if (c.fuel != 1 || branch->run != &DecrementAndBranch<kF>::run) [[unlikely]]
        return branch;
    c.fuel = fuel;
    const uint32_t count = (c.r[branch->rx] - 1) & 0xFFFF;
    setLow<kWord>(c.r[branch->rx], count);
    return count != 0xFFFF ? chainTaken(c, jumpToTarget(c, branch)) : chain(c, op + 2);
}

// The same where First ends its block and the DBRA was decoded before, in a block of its own,
// op + 1 being the link to it: the common shape of a loop entered at its DBRA.
template <Handler First>
Op *thenLinkedDecrement(Cpu &c, Op *op) {
    const uint32_t fuel = c.fuel;
    c.fuel = 1;
    First(c, op);
    if (c.fuel != 1) [[unlikely]]
        return op + 1;
    c.fuel = fuel;
    Op *const branch = jumpToTarget(c, op + 1);
    if (branch->run != &DecrementAndBranch<kF>::run) [[unlikely]] // its bytes were written since
        return chainTaken(c, branch);
    const uint32_t count = (c.r[branch->rx] - 1) & 0xFFFF;
    setLow<kWord>(c.r[branch->rx], count);
    return count != 0xFFFF ? chainTaken(c, jumpToTarget(c, branch)) : chainTaken(c, branch + 1);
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

// The handlers that may go before a DBRA, with their fused forms: next to it, and linked to it.
struct DecrementFusion {
    Handler next, linked;
};
using DecrementFusions = std::unordered_map<Handler, DecrementFusion>;

template <Handler First>
void addDecrementFusion(DecrementFusions &fusions) {
    fusions.emplace(First, DecrementFusion{&thenDecrement<First>, &thenLinkedDecrement<First>});
}

// Each family's share (m68k_arith.cpp, m68k_move.cpp, ...).
void addArithFusions(Fusions &fusions);
void addImmediateFusions(Fusions &fusions);
void addMoveFusions(Fusions &fusions);
void addUnaryFusions(Fusions &fusions);
void addMoveDecrementFusions(DecrementFusions &fusions);
void addArithDecrementFusions(DecrementFusions &fusions);

// The fused form of `first` followed by a branch on condition cc, or null.
Handler fuseWithBranch(Handler first, int cc);
// The fused form of `first` followed by `next`, when that is DBRA; else null. Linked: `next`
// is where the link after `first` leads.
Handler fuseWithDecrement(Handler first, Handler next, bool linked);

} // namespace host::emul::m68k

#endif
