// A native stack of its own, and the switch onto it and back.
//
// The emulator runs on one outside the arena, so that nothing 68k code stores, and nothing a
// service writes for it, can reach the emulator's own frames. The program runs on one inside
// the arena (its locals are handed to 68k code), entered the same way, so that a fault can end
// the program without returning through frames that 68k code may have written.
//
// call() runs a routine on the stack; the routine returns, or leave() from anywhere in it
// goes straight back to call()'s caller, skipping the frames in between (they own nothing).
#ifndef HOST_EXEC_NATIVE_STACK_H
#define HOST_EXEC_NATIVE_STACK_H

#include <stddef.h>

// The switch itself (native_stack.cpp). vellum_stack_call(arg, routine, top, saved) saves the
// callee-saved registers on the caller's stack, stores the stack pointer in *saved, moves to
// `top`, calls routine(arg), and on its return goes back through *saved. vellum_stack_leave(saved)
// goes back through *saved from anywhere on the new stack, as if vellum_stack_call had returned.
extern "C" void vellum_stack_call(void *arg, void (*routine)(void *), void *top, void **saved);
extern "C" [[noreturn]] void vellum_stack_leave(void **saved);

namespace host {

class NativeStack {
  public:
    // A stack of `size` bytes mapped for it, outside the arena, with a guard page below.
    // Throws std::bad_alloc when it cannot be mapped.
    explicit NativeStack(size_t size);
    // The given memory (the program's stack in the arena); it stays the owner's.
    NativeStack(void *base, size_t size);
    ~NativeStack();
    NativeStack(const NativeStack &) = delete;
    NativeStack &operator=(const NativeStack &) = delete;

    // Runs routine(arg) on this stack. True when it returned, false when it left. A call made
    // while already on this stack runs the routine where it is (its leave() still comes here).
    // Inline: a call into the emulator pays for the switch alone.
    bool call(void (*routine)(void *), void *arg) {
        if (running_) {
            routine(arg);
            return true;
        }
#if defined(__SANITIZE_ADDRESS__)
        return callAnnounced(routine, arg);
#else
        running_ = true;
        left_ = false;
        vellum_stack_call(arg, routine, top_, &savedSp_);
        running_ = false;
        return !left_;
#endif
    }

    // From code running on this stack: back to call()'s caller at once.
    [[noreturn]] void leave();

    // True while a call is running on this stack.
    bool running() const { return running_; }

    void *base() const { return base_; }
    size_t size() const { return size_; }

  private:
    struct Entry;
    static void enter(void *entry);
    // call() with the switch announced to AddressSanitizer.
    bool callAnnounced(void (*routine)(void *), void *arg);

    void *base_ = nullptr;
    size_t size_ = 0;
    void *top_ = nullptr;     // where the stack starts: its end, 16-byte aligned
    void *mapping_ = nullptr; // what the constructor mapped, guard page included
    size_t mappingSize_ = 0;
    void *savedSp_ = nullptr; // the caller's stack pointer, kept outside every switched stack
    bool running_ = false;
    bool left_ = false;
    const void *callerBottom_ = nullptr; // the caller's stack, for AddressSanitizer
    size_t callerSize_ = 0;
};

} // namespace host

#endif
