/* The library's 68k entry points.
 *
 * A caller enters with its arguments in registers (the legacy convention); the routines in
 * entries.cpp take them as C arguments on the stack (the m68k C ABI). Each stub moves the
 * registers into an argument block, in argument order, and calls its routine, whose result
 * (always an integer) comes back in D0. D2-D7 and A2-A6 survive, as the C ABI keeps them;
 * D0, D1, A0 and A1 may change, as the legacy convention allows.
 */

    .text

/* stub NAME, REGISTERS...: the registers in the order of the routine's arguments. Every
 * store costs the emulator dearly (Unicorn 2.0.1 takes its slow path for each one), so a
 * routine without arguments is entered by a jump: it returns straight to the caller. */
.macro stub name:req, regs:vararg
    .globl vellum_stub_\name
    .type vellum_stub_\name,@function
vellum_stub_\name:
    .set .Lbytes, 0
    .irp r, \regs
    .ifnb \r
    .set .Lbytes, .Lbytes + 4
    .endif
    .endr
    .if .Lbytes
    lea -.Lbytes(%sp),%sp
    .set .Lat, 0
    .irp r, \regs
    .ifnb \r
    move.l \r,.Lat(%sp)
    .set .Lat, .Lat + 4
    .endif
    .endr
    jsr vellum_entry_\name
    lea .Lbytes(%sp),%sp
    rts
    .else
    jmp vellum_entry_\name
    .endif
    .size vellum_stub_\name, . - vellum_stub_\name
.endm

/* One stub per operation of the operation table, entered with the registers the table gives it. */
#define D0 %d0
#define D1 %d1
#define D2 %d2
#define D3 %d3
#define D4 %d4
#define D5 %d5
#define D6 %d6
#define D7 %d7
#define A0 %a0
#define A1 %a1
#define A2 %a2
#define A3 %a3
#define A4 %a4
#define A5 %a5
#define A6 %a6
#define A7 %a7
#define VELL_OP(slot, name, offset, result, ...) stub name __VA_OPT__(,) __VA_ARGS__
#include "include/libraries/vellum_ops.def"
#undef VELL_OP

/* The entries that the library does not use: they do nothing and return 0. */
    .globl vellum_stub_nothing
    .type vellum_stub_nothing,@function
vellum_stub_nothing:
    moveq #0,%d0
    rts
    .size vellum_stub_nothing, . - vellum_stub_nothing

/* The init routine, run once by the host's loader: the library base comes back in D0. */
    .section .text.start,"ax",@progbits
    .globl _start
    .type _start,@function
_start:
    jsr vellum_init
    rts
    .size _start, . - _start

    .section .note.GNU-stack,"",@progbits
