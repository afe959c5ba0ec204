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

// A row as a 68k programmer unpacks it. The control byte's sign picks the kind; the run's length
// is kept negated, as the index of a jump back into a row of byte moves that ends where the next
// run begins. A run of 12 bytes or more is a jump into a row of long-word moves (the 68020 makes
// them at any address), then into the byte moves for its last 0 to 3. Every run leaves that index
// negative, so the next control byte lands in a word whose top byte is all ones: a repeat's byte
// is then its word already, and a literal's, inverted, is minus its length. The bytes left of the
// row are a word that each run's length is added to, negated: no carry, the run passes the row;
// zero, it is the row's last run, stored by counted loops of long words and bytes on the way out.
#define VELLUM_TIMES4(x) x x x x
#define VELLUM_TIMES11(x) VELLUM_TIMES4(x) VELLUM_TIMES4(x) x x x
#define VELLUM_TIMES32(x) VELLUM_TIMES4(VELLUM_TIMES4(x x))
// The run's length (negated in `run`) as long words in `run` and bytes left over in `tail`.
#define VELLUM_SPLIT "\tneg.w %[run]\n\tmoveq #3,%[tail]\n\tand.w %[run],%[tail]\n\tlsr.w #2,%[run]\n"
// The byte to repeat in all four bytes of `v`.
#define VELLUM_SPREAD "\tand.l #255,%[v]\n\tmulu.l #0x01010101,%[v]\n"
// Counted loops: `run` long words, then `tail` bytes, from `from`.
#define VELLUM_COUNTED(from)                                                                                           \
    "\tbra.s 3f\n4:\tmove.l " from ",(%[to])+\n3:\tdbra %[run],4b\n"                                                   \
    "\tbra.s 3f\n4:\tmove.b " from ",(%[to])+\n3:\tdbra %[tail],4b\n"

[[gnu::always_inline]] inline bool unpackRow(const uint8_t *&from, uint8_t *to, uint32_t length) {
    const uint8_t *p = from;
    uint32_t run, value, tail, left = length;
    // clang-format off
    asm volatile(
        "\tmoveq #-1,%[run]\n"
        "\tbra.s 0f\n"
        VELLUM_TIMES11("\tmove.b (%[from])+,(%[to])+\n")
        "0:\tmove.b (%[from])+,%[run]\n"
        "\tbmi.w 5f\n"
        "\tnot.b %[run]\n"
        "\tadd.w %[run],%[left]\n"
        "\tbcc.w 9f\n"
        "\tbeq.w 2f\n"
        "\tcmp.w #-12,%[run]\n"
        "\tble.s 1f\n"
        "\tjmp 0b(%%pc,%[run].w*2)\n"
        "1:\n" VELLUM_SPLIT
        "\tneg.w %[run]\n"
        "\tjmp 3f(%%pc,%[run].w*2)\n"
        VELLUM_TIMES32("\tmove.l (%[from])+,(%[to])+\n")
        "3:\tneg.w %[tail]\n"
        "\tjmp 0b(%%pc,%[tail].w*2)\n"
        "2:\n" VELLUM_SPLIT
        VELLUM_COUNTED("(%[from])+")
        "\tbra.w 8f\n"
        "5:\tsubq.w #1,%[run]\n"
        "\tmove.b (%[from])+,%[v]\n"
        "\tadd.w %[run],%[left]\n"
        "\tbcc.w 9f\n"
        "\tbeq.w 7f\n"
        "\tcmp.w #-12,%[run]\n"
        "\tble.s 1f\n"
        "\tjmp 6f(%%pc,%[run].w*2)\n"
        VELLUM_TIMES11("\tmove.b %[v],(%[to])+\n")
        "6:\tbra.w 0b\n"
        "1:\tcmp.w #-128,%[run]\n"
        "\tblt.w 9f\n"
        VELLUM_SPREAD VELLUM_SPLIT
        "\tneg.w %[run]\n"
        "\tjmp 3f(%%pc,%[run].w*2)\n"
        VELLUM_TIMES32("\tmove.l %[v],(%[to])+\n")
        "3:\tneg.w %[tail]\n"
        "\tjmp 6b(%%pc,%[tail].w*2)\n"
        "7:\tcmp.w #-128,%[run]\n"
        "\tblt.s 9f\n"
        VELLUM_SPREAD VELLUM_SPLIT
        VELLUM_COUNTED("%[v]")
        "8:\tmoveq #1,%[run]\n"
        "\tbra.s 10f\n"
        "9:\tmoveq #0,%[run]\n"
        "10:"
        : [from] "+a"(p), [to] "+a"(to), [left] "+d"(left), [run] "=&d"(run), [v] "=&d"(value), [tail] "=&d"(tail)
        :
        : "memory", "cc");
    // clang-format on
    if (!run) return false;
    from = p;
    return true;
}

#undef VELLUM_COUNTED
#undef VELLUM_SPREAD
#undef VELLUM_SPLIT
#undef VELLUM_TIMES32
#undef VELLUM_TIMES11
#undef VELLUM_TIMES4

} // namespace vellum::sys

#endif
