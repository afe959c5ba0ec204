// The C side of the entry stubs (entry_stubs.S): one routine per operation of the operation
// table (vellum_ops.def), vellum_entry_OpenIFF and so on, which the stub calls with one 32-bit
// word per register, in the table's order. Each word becomes the core's argument of that place;
// the result leaves as a 32-bit word, so it always reaches D0 (gcc hands pointer results back in
// A0, which the legacy convention does not read), and an operation without result leaves 0.
#include "legacy/m68k/entries.h"
#include "legacy/core/vellum_core.h"

#include <type_traits>

namespace {

template <class T>
T argument(uint32_t word) {
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<T>(uintptr_t(word));
    else return T(word);
}

template <class T>
uint32_t word(T value) {
    if constexpr (std::is_pointer_v<T>) return uint32_t(uintptr_t(value));
    else return uint32_t(value);
}

template <class Result, class... Arguments, class... Words>
uint32_t enter(Result (*routine)(Arguments...), Words... words) {
    static_assert(sizeof...(Arguments) == sizeof...(Words), "the table gives each argument one register");
    if constexpr (std::is_void_v<Result>) {
        routine(argument<Arguments>(words)...);
        return 0;
    } else {
        return word(routine(argument<Arguments>(words)...));
    }
}

} // namespace

// How many registers the table gives an operation (up to 8), and as many parameters w1, w2, ...
// of 32 bits, and the same words as the arguments that follow a routine.
#define REGISTER_COUNT(...) REGISTER_COUNT_(__VA_OPT__(__VA_ARGS__, ) 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define REGISTER_COUNT_(r1, r2, r3, r4, r5, r6, r7, r8, n, ...) n
#define WORDS(n) WORDS_(n)
#define WORDS_(n) WORDS_##n
#define WORDS_0
#define WORDS_1 uint32_t w1
#define WORDS_2 WORDS_1, uint32_t w2
#define WORDS_3 WORDS_2, uint32_t w3
#define WORDS_4 WORDS_3, uint32_t w4
#define WORDS_5 WORDS_4, uint32_t w5
#define WORDS_6 WORDS_5, uint32_t w6
#define WORDS_7 WORDS_6, uint32_t w7
#define WORDS_8 WORDS_7, uint32_t w8
#define PASS(n) PASS_(n)
#define PASS_(n) PASS_##n
#define PASS_0
#define PASS_1 , w1
#define PASS_2 PASS_1, w2
#define PASS_3 PASS_2, w3
#define PASS_4 PASS_3, w4
#define PASS_5 PASS_4, w5
#define PASS_6 PASS_5, w6
#define PASS_7 PASS_6, w7
#define PASS_8 PASS_7, w8

extern "C" {

#define VELL_OP(slot, name, offset, result, ...)                                                                       \
    uint32_t vellum_entry_##name(WORDS(REGISTER_COUNT(__VA_ARGS__))) {                                                 \
        return enter(vellum::name PASS(REGISTER_COUNT(__VA_ARGS__)));                                                  \
    }
#include "include/libraries/vellum_ops.def"
#undef VELL_OP

} // extern "C"
