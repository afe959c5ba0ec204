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

// Operation-5 columns as a 68k programmer walks them. The plan: A0 the row, A1 the ops and items,
// D1 the stride and D2 the column trap's mode (the registers the traps take them in), `top` the
// column's first row, `stop` the first column not to walk, `left` the rows left, `count` the
// column's ops left (a dbra counter), `n` the op, a run's length or its item, whose bits 8-31
// stay clear (only byte moves and an and.w go into it), `t` a product or bytes left.
//
// A column starts with its count of ops, at most twice the rows; one of none is passed at once.
// While A1 is below `safe` no column can read past the delta's end; above it a column must have
// 3 * count + rows bytes left, or the walk stops there and declines the rest. An op byte's sign
// picks uniq, 0 same, the rest skip; a uniq run of two rows, the common short run, is told by its
// op byte alone. A run's length is taken from `left` first: a borrow is a run past the last row.
// A skip is one multiply. A run of one or two rows is stored here, one store and one step a row
// (a uniq run of two: both stores, then one step of two rows); from three rows on a column trap
// costs less (measured on the interpreter: flipbook on op-5 animations of short and long runs;
// a counted loop of store and step still takes half again as long as the trap at 8 rows), after
// which the row moves on as for a skip. `n` ends as the result: 0 declined, 1 done, 2 bad.
//
// Bytes a column may read at the most: its count, 255 ops of 3 bytes, items for every row.
constexpr uint32_t kWalkColumnMost = 1 + 3 * 255;

// The walk, with a row of a uniq run (its item from A1), two rows of one, and a row of a same run
// (its item in `n`).
#define VELLUM_WALK(uniqRow, uniqTwoRows, sameRow)                                                                     \
    "\tmovea.l %[ops],%%a1\n"                                                                                          \
    "\tmove.l %[stride],%%d1\n"                                                                                        \
    "\tmove.l %[mode],%%d2\n"                                                                                          \
    "\tmoveq #0,%[n]\n"                                                                                                \
    "\tcmpa.l %[stop],%[top]\n"                                                                                        \
    "\tbcc.w 11f\n"                                                                                                    \
    "20:\tcmpa.l %[safe],%%a1\n"                                                                                       \
    "\tbcs.s 21f\n"                                                                                                    \
    "\tmove.l %[end],%[t]\n"                                                                                           \
    "\tsub.l %%a1,%[t]\n"                                                                                              \
    "\tbeq.w 10f\n"                                                                                                    \
    "\tmove.b (%%a1),%[n]\n"                                                                                           \
    "\tmove.l %[n],%[left]\n"                                                                                          \
    "\tadd.l %[n],%[n]\n"                                                                                              \
    "\tadd.l %[left],%[n]\n"                                                                                           \
    "\tadd.l %[rows],%[n]\n"                                                                                           \
    "\tcmp.l %[n],%[t]\n"                                                                                              \
    "\tbls.w 10f\n"                                                                                                    \
    "\tmoveq #0,%[n]\n"                                                                                                \
    "21:\tmoveq #0,%[count]\n"                                                                                         \
    "\tmove.b (%%a1)+,%[count]\n"                                                                                      \
    "\tbeq.w 7f\n"                                                                                                     \
    "\tcmp.l %[twice],%[count]\n"                                                                                      \
    "\tbhi.w 8f\n"                                                                                                     \
    "\tmove.l %[rows],%[left]\n"                                                                                       \
    "\tmovea.l %[top],%%a0\n"                                                                                          \
    "\tsubq.w #1,%[count]\n"                                                                                           \
    "1:\tmove.b (%%a1)+,%[n]\n"                                                                                        \
    "\tbmi.s 3f\n"                                                                                                     \
    "\tbeq.s 5f\n"                                                                                                     \
    "\tsub.w %[n],%[left]\n"                                                                                           \
    "\tbcs.w 8f\n"                                                                                                     \
    "2:\tmove.w %[n],%[t]\n"                                                                                           \
    "\tmulu.w %%d1,%[t]\n"                                                                                             \
    "\tadda.l %[t],%%a0\n"                                                                                             \
    "9:\tdbra %[count],1b\n"                                                                                           \
    "\tbra.w 7f\n"                                                                                                     \
    "3:\tcmp.b #-126,%[n]\n"                                                                                           \
    "\tbne.s 4f\n"                                                                                                     \
    "\tsubq.w #2,%[left]\n"                                                                                            \
    "\tbcs.w 8f\n" uniqTwoRows "\tdbra %[count],1b\n"                                                                  \
    "\tbra.w 7f\n"                                                                                                     \
    "4:\tand.w #127,%[n]\n"                                                                                            \
    "\tsub.w %[n],%[left]\n"                                                                                           \
    "\tbcs.w 8f\n"                                                                                                     \
    "\tcmp.w #1,%[n]\n"                                                                                                \
    "\tbhi.s 6f\n"                                                                                                     \
    "\tbne.w 9b\n" uniqRow "\tdbra %[count],1b\n"                                                                      \
    "\tbra.w 7f\n"                                                                                                     \
    "6:\tmove.l %[n],%%d0\n"                                                                                           \
    "\ttrap %[copy]\n"                                                                                                 \
    "\tadda.l %[n],%%a1\n"                                                                                             \
    "\tbra.w 2b\n"                                                                                                     \
    "5:\tmove.b (%%a1)+,%[n]\n"                                                                                        \
    "\tsub.w %[n],%[left]\n"                                                                                           \
    "\tbcs.w 8f\n"                                                                                                     \
    "\tcmp.w #2,%[n]\n"                                                                                                \
    "\tbhi.s 6f\n"                                                                                                     \
    "\tbeq.s 4f\n"                                                                                                     \
    "\ttst.w %[n]\n"                                                                                                   \
    "\tbeq.s 12f\n"                                                                                                    \
    "\tmove.b (%%a1)+,%[n]\n" sameRow "\tdbra %[count],1b\n"                                                           \
    "\tbra.s 7f\n"                                                                                                     \
    "4:\tmove.b (%%a1)+,%[n]\n" sameRow sameRow "\tdbra %[count],1b\n"                                                 \
    "\tbra.s 7f\n"                                                                                                     \
    "12:\taddq.l #1,%%a1\n"                                                                                            \
    "\tdbra %[count],1b\n"                                                                                             \
    "\tbra.s 7f\n"                                                                                                     \
    "6:\tmove.l %[n],%%d0\n"                                                                                           \
    "\ttrap %[fill]\n"                                                                                                 \
    "\taddq.l #1,%%a1\n"                                                                                               \
    "\tbra.w 2b\n"                                                                                                     \
    "7:\taddq.l #1,%[top]\n"                                                                                           \
    "\tcmpa.l %[stop],%[top]\n"                                                                                        \
    "\tbcs.w 20b\n"                                                                                                    \
    "11:\tmoveq #1,%[n]\n"                                                                                             \
    "\tbra.s 10f\n"                                                                                                    \
    "8:\tmoveq #2,%[n]\n"                                                                                              \
    "10:\tmove.l %%a1,%[ops]\n"

[[gnu::always_inline]] inline ColumnWalk walkByteColumns(const uint8_t *&ops, const uint8_t *end, uint8_t *&top,
                                                         uint32_t stride, uint32_t rows, uint32_t &columns,
                                                         bool xorInto) {
    const uint32_t mode = 1 | (xorInto ? VELLUM_COLUMN_XOR : 0), twice = 2 * rows;
    const uint8_t *p = ops;
    const uint8_t *safe = uint32_t(end - p) > kWalkColumnMost + rows ? end - (kWalkColumnMost + rows) : p;
    uint8_t *column = top;
    const uint8_t *stop = top + columns;
    uint32_t left, count, n, t;
    // clang-format off
#define VELLUM_WALK_OPERANDS                                                                                           \
    : [ops] "+g"(p), [left] "=&d"(left), [count] "=&d"(count), [n] "=&d"(n), [t] "=&d"(t), [top] "+a"(column)    \
    : [stop] "g"(stop), [stride] "g"(stride), [mode] "g"(mode), [safe] "g"(safe), [end] "g"(end), [rows] "g"(rows),                  \
      [twice] "g"(twice), [copy] "i"(VELLUM_TRAP_COLUMN_COPY), [fill] "i"(VELLUM_TRAP_COLUMN_FILL)                  \
    : "a0", "a1", "d0", "d1", "d2", "memory", "cc"
    if (xorInto)
        asm volatile(VELLUM_WALK("\tmove.b (%%a1)+,%[n]\n\teor.b %[n],(%%a0)\n\tadda.l %%d1,%%a0\n",
                                 "\tmove.b (%%a1)+,%[n]\n\teor.b %[n],(%%a0)\n\tadda.l %%d1,%%a0\n"
                                 "\tmove.b (%%a1)+,%[n]\n\teor.b %[n],(%%a0)\n\tadda.l %%d1,%%a0\n",
                                 "\teor.b %[n],(%%a0)\n\tadda.l %%d1,%%a0\n")
                     VELLUM_WALK_OPERANDS);
    else
        asm volatile(VELLUM_WALK("\tmove.b (%%a1)+,(%%a0)\n\tadda.l %%d1,%%a0\n",
                                 "\tmove.b (%%a1)+,(%%a0)\n\tmove.b (%%a1)+,(%%a0,%%d1.l)\n\tlea (%%a0,%%d1.l*2),%%a0\n",
                                 "\tmove.b %[n],(%%a0)\n\tadda.l %%d1,%%a0\n")
                     VELLUM_WALK_OPERANDS);
#undef VELLUM_WALK_OPERANDS
    // clang-format on
    if (n != 2) {
        ops = p;
        top = column;
        columns = uint32_t(stop - column);
    }
    return ColumnWalk(n);
}

#undef VELLUM_WALK
#undef VELLUM_COUNTED
#undef VELLUM_SPREAD
#undef VELLUM_SPLIT
#undef VELLUM_TIMES32
#undef VELLUM_TIMES11
#undef VELLUM_TIMES4

} // namespace vellum::sys

#endif
