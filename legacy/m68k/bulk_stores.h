// The core's bulk stores in the 68k library (sys.h): inline traps into the hosted platform,
// which does them natively. Found through the m68k build's include path.
#ifndef VELLUM_M68K_BULK_STORES_H
#define VELLUM_M68K_BULK_STORES_H

#include "inline_services.h"

#include <stdint.h>

namespace vellum::sys {

inline void copyColumn(uint8_t *to, uint32_t stride, const uint8_t *items, uint32_t count, uint32_t width,
                       bool xorInto) {
    m68k::hostColumn<VELLUM_TRAP_COLUMN_COPY>(to, stride, items, count, width | (xorInto ? VELLUM_COLUMN_XOR : 0));
}

inline void fillColumn(uint8_t *to, uint32_t stride, const uint8_t *item, uint32_t count, uint32_t width,
                       bool xorInto) {
    m68k::hostColumn<VELLUM_TRAP_COLUMN_FILL>(to, stride, item, count, width | (xorInto ? VELLUM_COLUMN_XOR : 0));
}

inline void copyBlock(void *to, const void *from, uint32_t n) { m68k::hostCopy(to, from, n); }
inline void fillBlock(void *to, uint8_t value, uint32_t n) { m68k::hostFill(to, value, n); }

// A row as a 68k programmer unpacks it: the control byte's sign picks the kind, a run of fewer
// than 12 bytes is a jump into a row of byte moves, a longer one a jump into a row of long-word
// moves (the 68020 moves them at any address) and then into the byte moves for its last 0 to 3
// bytes. The bytes left of the row are a word, counted down by each run: a run that
// passes the row borrows.
#define VELLUM_TIMES4(x) x x x x
#define VELLUM_TIMES11(x) VELLUM_TIMES4(x) VELLUM_TIMES4(x) x x x
#define VELLUM_TIMES32(x) VELLUM_TIMES4(VELLUM_TIMES4(x x))

[[gnu::always_inline]] inline bool unpackRow(const uint8_t *&from, uint8_t *to, uint32_t length) {
    const uint8_t *p = from;
    uint32_t control, value, tail, left = length;
    asm volatile(
        "0:\tmove.b (%[from])+,%[c]\n\t"
        "bmi 5f\n\t"
        "ext.w %[c]\n\t"
        "addq.w #1,%[c]\n\t"
        "sub.w %[c],%[left]\n\t"
        "bcs 9f\n\t"
        "cmp.w #12,%[c]\n\t"
        "bcs.s 3f\n\t"
        "moveq #3,%[tail]\n\t"
        "and.w %[c],%[tail]\n\t"
        "lsr.w #2,%[c]\n\t"
        "neg.w %[c]\n\t"
        "jmp 1f(%%pc,%[c].w*2)\n\t" VELLUM_TIMES32(
            "move.l (%[from])+,(%[to])+\n\t") "1:\n\t"
                                              "move.w %[tail],%[c]\n"
                                              "3:\tneg.w %[c]\n\t"
                                              "jmp 2f(%%pc,%[c].w*2)\n\t" VELLUM_TIMES11(
                                                  "move.b (%[from])+,(%[to])+\n\t") "2:\n\t"
                                                                                    "tst.w %[left]\n\t"
                                                                                    "bne 0b\n\t"
                                                                                    "bra 8f\n"
                                                                                    "5:\tcmp.b #-128,%[c]\n\t"
                                                                                    "beq 9f\n\t"
                                                                                    "neg.b %[c]\n\t"
                                                                                    "ext.w %[c]\n\t"
                                                                                    "addq.w #1,%[c]\n\t"
                                                                                    "sub.w %[c],%[left]\n\t"
                                                                                    "bcs 9f\n\t"
                                                                                    "move.b (%[from])+,%[v]\n\t"
                                                                                    "cmp.w #12,%[c]\n\t"
                                                                                    "bcs.s 6f\n\t"
                                                                                    "and.l #255,%[v]\n\t"
                                                                                    "mulu.l #0x01010101,%[v]\n\t"
                                                                                    "moveq #3,%[tail]\n\t"
                                                                                    "and.w %[c],%[tail]\n\t"
                                                                                    "lsr.w #2,%[c]\n\t"
                                                                                    "neg.w %[c]\n\t"
                                                                                    "jmp "
                                                                                    "4f(%%pc,%[c].w*2)"
                                                                                    "\n\t" VELLUM_TIMES32("move.l "
                                                                                                          "%[v],(%[to])"
                                                                                                          "+\n\t") "4:"
                                                                                                                   "\n"
                                                                                                                   "\t"
                                                                                                                   "mov"
                                                                                                                   "e."
                                                                                                                   "w "
                                                                                                                   "%["
                                                                                                                   "tai"
                                                                                                                   "l],"
                                                                                                                   "%["
                                                                                                                   "c]"
                                                                                                                   "\n"
                                                                                                                   "6:"
                                                                                                                   "\tn"
                                                                                                                   "eg."
                                                                                                                   "w "
                                                                                                                   "%["
                                                                                                                   "c]"
                                                                                                                   "\n"
                                                                                                                   "\t"
                                                                                                                   "jmp"
                                                                                                                   " 7f"
                                                                                                                   "(%%"
                                                                                                                   "pc,"
                                                                                                                   "%["
                                                                                                                   "c]."
                                                                                                                   "w*"
                                                                                                                   "2)"
                                                                                                                   "\n"
                                                                                                                   "\t" VELLUM_TIMES11(
                                                                                                                       "move.b %[v],(%[to])+\n\t") "7:\n\t"
                                                                                                                                                   "tst.w %[left]\n\t"
                                                                                                                                                   "bne 0b\n"
                                                                                                                                                   "8:\tmoveq #1,%[c]\n\t"
                                                                                                                                                   "bra.s 10f\n"
                                                                                                                                                   "9:\tmoveq #0,%[c]\n"
                                                                                                                                                   "10:"
        : [from] "+a"(p), [to] "+a"(to), [left] "+d"(left), [c] "=&d"(control), [v] "=&d"(value), [tail] "=&d"(tail)
        :
        : "memory", "cc");
    if (!control) return false;
    from = p;
    return true;
}

#undef VELLUM_TIMES32
#undef VELLUM_TIMES11
#undef VELLUM_TIMES4

} // namespace vellum::sys

#endif
