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

// A row as a 68k programmer unpacks it: unpack_row.S, whose registers are its arguments, entered
// by a jump with the way back in A2. Out of line: its table of runs is too large to repeat where
// rows are unpacked.
extern "C" void vellum_unpack_row();

[[gnu::always_inline]] inline bool unpackRow(const uint8_t *&from, uint8_t *to, uint32_t length) {
    register const uint8_t *p asm("a0") = from;
    register uint8_t *row asm("a1") = to;
    register uint32_t result asm("d0") = length;
    asm volatile("\tlea 1f(%%pc),%%a2\n\tjmp vellum_unpack_row\n1:\n"
                 : "+a"(p), "+a"(row), "+d"(result)
                 :
                 : "d1", "d2", "d3", "a2", "memory", "cc");
    if (!result) return false;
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
    "\tadd.l %[left],%[left]\n"                                                                                        \
    "\tadd.l %[n],%[left]\n"                                                                                           \
    "\tadd.l %[rows],%[left]\n"                                                                                        \
    "\tmoveq #0,%[n]\n"                                                                                                \
    "\tcmp.l %[left],%[t]\n"                                                                                           \
    "\tbls.w 10f\n"                                                                                                    \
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

} // namespace vellum::sys

#endif
