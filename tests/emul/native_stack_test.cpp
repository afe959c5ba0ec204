// The switch onto a stack of its own and back: where the routine runs, how it comes back
// (returning, or leaving from deep inside), and that the caller finds its own state again.
#include "host/exec/arena.h"
#include "host/exec/native_stack.h"

#include <gtest/gtest.h>

#include <stdint.h>

namespace {

bool inside(const host::NativeStack &stack, const void *p) {
    const auto at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(stack.base());
    return at >= base && at < base + stack.size();
}

struct Probe {
    host::NativeStack *stack = nullptr;
    int depth = 0;                             // how deep to recurse before leaving (or returning)
    bool leave = false;                        // leave at the bottom rather than return
    bool onStack = false;                      // a local of the routine lay on the stack
    bool running = false;                      // the stack said it was running, from inside
    int reached = 0;                           // how deep it got
    int afterLeave = 0;                        // set by code after leave(): must stay 0
    const host::NativeStack *nested = nullptr; // a second call on the same stack, from inside
};

void descend(Probe &p, int level) {
    volatile char local[64];
    local[0] = char(level);
    p.onStack = p.onStack || inside(*p.stack, const_cast<char *>(local));
    p.reached = level;
    if (level < p.depth) {
        descend(p, level + 1);
    } else if (p.leave) {
        p.stack->leave();
    }
    p.afterLeave += local[0] == char(level) ? 0 : 1; // keeps the frame alive past the call
}

void routine(void *arg) {
    Probe &p = *static_cast<Probe *>(arg);
    p.running = p.stack->running();
    descend(p, 0);
}

void nestedCall(void *arg) {
    Probe &p = *static_cast<Probe *>(arg);
    p.stack->call(routine, &p); // already on the stack: runs in place
    p.afterLeave += 100;        // not reached when the inner routine leaves
}

} // namespace

TEST(NativeStack, RunsTheRoutineOnItAndComesBackEitherWay) {
    host::NativeStack own(256 << 10);
    host::arena::map();
    host::NativeStack inArena(host::arena::pointer(host::arena::kProgramStack), host::arena::kProgramStackSize);
    struct Case {
        const char *name;
        host::NativeStack *stack;
        int depth;
        bool leave;
    } cases[] = {
        {"returns at once", &own, 0, false},
        {"returns from deep", &own, 200, false},
        {"leaves at once", &own, 0, true},
        {"leaves from deep", &own, 200, true},
        {"returns again after a leave", &own, 10, false},
        {"memory given (the arena): returns", &inArena, 50, false},
        {"memory given (the arena): leaves", &inArena, 50, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t callerValue = 0x0123456789abcdefu + uint64_t(c.depth);
        volatile uint64_t callerLocal = callerValue;
        Probe p;
        p.stack = c.stack;
        p.depth = c.depth;
        p.leave = c.leave;
        EXPECT_EQ(c.stack->call(routine, &p), !c.leave);
        EXPECT_TRUE(p.onStack);
        EXPECT_TRUE(p.running);
        EXPECT_EQ(p.reached, c.depth);
        EXPECT_EQ(p.afterLeave, 0);
        EXPECT_FALSE(c.stack->running());
        EXPECT_EQ(callerLocal, callerValue);
        EXPECT_FALSE(inside(*c.stack, const_cast<uint64_t *>(&callerLocal)));
    }
}

// A call made from the stack itself runs in place; a leave inside it goes to the outer caller.
TEST(NativeStack, ACallFromInsideRunsInPlaceAndItsLeaveEndsTheOuterCall) {
    host::NativeStack stack(256 << 10);
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "leaves" : "returns");
        Probe p;
        p.stack = &stack;
        p.depth = 20;
        p.leave = leave;
        EXPECT_EQ(stack.call(nestedCall, &p), !leave);
        EXPECT_TRUE(p.onStack);
        EXPECT_EQ(p.afterLeave, leave ? 0 : 100);
        EXPECT_FALSE(stack.running());
    }
}
