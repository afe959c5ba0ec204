/* A hostile vellum.library: a valid image whose every routine does one bad thing, picked by
 * HOSTILE_<KIND> when it is built. The program's first call (OpenIFF, A0 the file name) meets it.
 *
 *   STACK_FILL  68k stores fill the program's native stack (0x10200000-0x10A00000) with zeros
 *   FILL        the fill service does the same
 *   READ        the read service reads the file (zeros) over the top 64 KiB of that stack
 *   DIVS_W      DIVS.W of 0x80000000 by -1 (an overflow), then an illegal instruction, so the
 *               report shows the registers: D0, the dividend, should be kept, D2 = 0xFF if V
 *   DIVSL_L     DIVSL.L D4,D5:D3 of 0x80000000 by -1, likewise: D3 and D5 should be kept
 */
#include "vellum/traps.h"

#define PROGRAM_STACK 0x10200000
#define PROGRAM_STACK_END 0x10A00000

    .section .text.start,"ax"
    .globl _start
_start:
    move.l #base,%d0
    rts

    .text
    .align 2
/* The jump table: entries -6 to -150, each `jmp hostile` (absolute long). */
table:
    .rept 25
    .word 0x4EF9
    .long hostile
    .endr
/* The Library record. */
base:
    .long 0, 0          /* ln_Succ, ln_Pred */
    .byte 9, 0          /* ln_Type: a library; ln_Pri */
    .long name          /* ln_Name */
    .byte 0, 0          /* lib_Flags, its pad */
    .word base - table  /* lib_NegSize */
    .word 34            /* lib_PosSize */
    .word 40, 0         /* lib_Version, lib_Revision */
    .long name          /* lib_IdString */
    .long 0             /* lib_Sum */
    .word 0             /* lib_OpenCnt */
name:
    .asciz "vellum.library"

    .data /* the link script's data segment must not be empty */
    .long 0

    .text

    .align 2
hostile:
#if defined(HOSTILE_STACK_FILL)
    lea PROGRAM_STACK,%a0
    move.l #(PROGRAM_STACK_END - PROGRAM_STACK) / 4,%d1
1:  clr.l (%a0)+
    subq.l #1,%d1
    bne.s 1b
    moveq #0,%d0
    rts
#elif defined(HOSTILE_FILL)
    lea PROGRAM_STACK,%a0
    moveq #0,%d1
    move.l #PROGRAM_STACK_END - PROGRAM_STACK,%d0
    trap #VELLUM_TRAP_FILL
    moveq #0,%d0
    rts
#elif defined(HOSTILE_READ)
    moveq #0,%d1                    /* A0: the file name; read only */
    trap #VELLUM_TRAP_OPEN
    move.l %d0,%d1
    beq.s 1f
    lea PROGRAM_STACK_END - 0x10000,%a0
    move.l #0x10000,%d0
    trap #VELLUM_TRAP_READ
1:  moveq #0,%d0
    rts
#elif defined(HOSTILE_DIVS_W)
    move.l #0x80000000,%d0
    moveq #-1,%d1
    moveq #0,%d2
    divs.w %d1,%d0
    svs %d2
    illegal
#elif defined(HOSTILE_DIVSL_L)
    move.l #0x80000000,%d3
    moveq #-1,%d4
    move.l #0x12345678,%d5
    moveq #0,%d2
    divsl.l %d4,%d5:%d3
    svs %d2
    illegal
#else
#error "pick a HOSTILE_ kind"
#endif
