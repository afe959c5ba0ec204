/*
 * Runs a routine on a separate stack and comes back to the caller's stack in one of two ways.
 * callAnnounced packs the routine into an Entry, and vellum_stack_call saves the caller's stack
 * pointer in savedSp_, switches to top_ and calls enter. Either the routine returns, or leave()
 * restores savedSp_ from any depth and drops the frames in between. Under AddressSanitizer each
 * switch is announced before it and completed after it.
 */
#include "host/exec/native_stack.h"

#include <new>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define VELLUM_ASAN 1
#endif

#if defined(__x86_64__)
// The first argument stays in rdi untouched, so it reaches the called function. r12 holds the
// slot's address across the call because callees must preserve it. Both ways back meet at label 1,
// where the pops must mirror the pushes.
asm(R"(
    .text
    .globl vellum_stack_call
    .type vellum_stack_call, @function
    .p2align 4
vellum_stack_call:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    movq %rsp, (%rcx)
    movq %rcx, %r12
    movq %rdx, %rsp
    callq *%rsi
    movq (%r12), %rsp
1:  popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    retq
    .size vellum_stack_call, .-vellum_stack_call

    .globl vellum_stack_leave
    .type vellum_stack_leave, @function
    .p2align 4
vellum_stack_leave:
    movq (%rdi), %rsp
    jmp 1b
    .size vellum_stack_leave, .-vellum_stack_leave
)");
#elif defined(__aarch64__)
// The frame holds 12 general and 8 floating-point registers, 20 * 8 = 160 bytes. x19 keeps the
// slot's address across the call.
asm(R"(
    .text
    .globl vellum_stack_call
    .type vellum_stack_call, %function
    .p2align 4
vellum_stack_call:
    stp x29, x30, [sp, #-160]!
    stp x19, x20, [sp, #16]
    stp x21, x22, [sp, #32]
    stp x23, x24, [sp, #48]
    stp x25, x26, [sp, #64]
    stp x27, x28, [sp, #80]
    stp d8, d9, [sp, #96]
    stp d10, d11, [sp, #112]
    stp d12, d13, [sp, #128]
    stp d14, d15, [sp, #144]
    mov x9, sp
    str x9, [x3]
    mov x19, x3
    mov sp, x2
    blr x1
    ldr x9, [x19]
    mov sp, x9
1:  ldp x19, x20, [sp, #16]
    ldp x21, x22, [sp, #32]
    ldp x23, x24, [sp, #48]
    ldp x25, x26, [sp, #64]
    ldp x27, x28, [sp, #80]
    ldp d8, d9, [sp, #96]
    ldp d10, d11, [sp, #112]
    ldp d12, d13, [sp, #128]
    ldp d14, d15, [sp, #144]
    ldp x29, x30, [sp], #160
    ret
    .size vellum_stack_call, .-vellum_stack_call

    .globl vellum_stack_leave
    .type vellum_stack_leave, %function
    .p2align 4
vellum_stack_leave:
    ldr x9, [x0]
    mov sp, x9
    b 1b
    .size vellum_stack_leave, .-vellum_stack_leave
)");
#else
#error "the stack switch is written for x86-64 and aarch64"
#endif

namespace host {

namespace {

// Rounds the end down to 16 bytes, as both ABIs need at a call: base 0x1000 with size 0x100c gives
// 0x2000.
void *stackTop(void *base, size_t size) {
    return reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(base) + size) & ~uintptr_t(15));
}

} // namespace

struct NativeStack::Entry {
    NativeStack *stack;
    void (*routine)(void *);
    void *arg;
};

NativeStack::NativeStack(size_t size) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, a size of 5000 becomes 8192 and the mapping 12288, guard page
    // included.
    size_ = (size + page - 1) & ~(page - 1);
    mappingSize_ = size_ + page;
    void *p = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    mprotect(p, page, PROT_NONE); // the guard page: an overflow faults rather than writes on
    mapping_ = p;
    base_ = static_cast<char *>(p) + page;
    top_ = stackTop(base_, size_);
}

NativeStack::NativeStack(void *base, size_t size) : base_(base), size_(size), top_(stackTop(base, size)) {}

NativeStack::~NativeStack() {
    if (mapping_) munmap(mapping_, mappingSize_);
}

void NativeStack::enter(void *p) {
    Entry &entry = *static_cast<Entry *>(p);
#if VELLUM_ASAN
    NativeStack &self = *entry.stack;
    __sanitizer_finish_switch_fiber(nullptr, &self.callerBottom_, &self.callerSize_);
#endif
    entry.routine(entry.arg);
#if VELLUM_ASAN
    __sanitizer_start_switch_fiber(nullptr, self.callerBottom_, self.callerSize_);
#endif
}

// True when the routine returned, false when leave() ended it. One call at a time: a nested one
// would start at top_ again, over live frames.
bool NativeStack::callAnnounced(void (*routine)(void *), void *arg) {
    Entry entry{this, routine, arg};
    running_ = true;
    left_ = false;
#if VELLUM_ASAN
    void *fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, base_, size_);
#endif
    vellum_stack_call(&entry, &NativeStack::enter, top_, &savedSp_);
#if VELLUM_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
    // Frames left behind keep their poisoned red zones: the next call must find the stack clean.
    if (left_) __asan_unpoison_memory_region(base_, size_);
#endif
    running_ = false;
    return !left_;
}

// Valid only while a call is running, since savedSp_ is that call's. Destructors of the dropped
// frames do not run.
void NativeStack::leave() {
    left_ = true;
#if VELLUM_ASAN
    __sanitizer_start_switch_fiber(nullptr, callerBottom_, callerSize_);
#endif
    vellum_stack_leave(&savedSp_);
}

} // namespace host
