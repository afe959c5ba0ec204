/* One ByteRun1 row, as a 68k programmer unpacks it (bulk_stores.h's unpackRow jumps to it).
 *
 * In: A0 the packed data, A1 where the row goes, D0 its length (1 to 65535), A2 where to go back
 * to (a return address on the stack would be a store per row). Out: D0 1 and A0 past the row's
 * data, or D0 0 (a run passes the row's end, or a no-op byte: the C loop takes the row then).
 * D1-D3 and A1 change.
 *
 * The control byte indexes a table of 256 entries: each short run (literals of 1 to 16 bytes,
 * repeats of 2 to 16) has code of its own, straight moves of long words (the 68020 makes them
 * at any address) and bytes; a longer one goes to counted loops. Every entry takes its length
 * from the bytes left of the row first, then stores, then reads the next control byte and goes
 * on through the table itself: a short run costs a handful of instructions. D1 and D2 only ever
 * take bytes, so that their upper 24 bits stay clear as the tables' indexes need.
 */

    .section .text.vellum_unpack_row,"ax",@progbits
    .globl vellum_unpack_row
    .type vellum_unpack_row,@function
vellum_unpack_row:
    moveq #0,%d1
    moveq #0,%d2
    move.b (%a0)+,%d1
    jmp ([.Lentries,%d1.w*4])

/* The next run, or the end of the row. */
.macro next
    tst.w %d0
    beq.w .Ldone
    move.b (%a0)+,%d1
    jmp ([.Lentries,%d1.w*4])
.endm

/* N bytes of the row taken: a borrow is a run past its end. */
.macro take n
    sub.w #\n,%d0
    bcs.w .Lfail
.endm

/* The entry for the table's next control byte. */
.macro entry
    .pushsection .rodata.vellum_unpack_row,"a",@progbits
    .long 1f
    .popsection
1:
.endm

.macro literal n
    entry
    take \n
    .rept (\n) / 4
    move.l (%a0)+,(%a1)+
    .endr
    .rept (\n) % 4
    move.b (%a0)+,(%a1)+
    .endr
    next
.endm

/* A run of 4 or more stores the byte spread over a long word (from a table: one read). */
.macro repeat n
    entry
    take \n
    move.b (%a0)+,%d2
    .if (\n) < 4
    .rept \n
    move.b %d2,(%a1)+
    .endr
    .else
    move.l (.Lspread,%pc,%d2.w*4),%d3
    .rept (\n) / 4
    move.l %d3,(%a1)+
    .endr
    .rept (\n) % 4
    move.b %d3,(%a1)+
    .endr
    .endif
    next
.endm

.macro longer kind
    .pushsection .rodata.vellum_unpack_row,"a",@progbits
    .long .Llonger_\kind
    .popsection
.endm

/* Controls 0-127: literals of 1 to 128 bytes; 128: the no-op; 129-255: repeats of 128 to 2. */
    .pushsection .rodata.vellum_unpack_row,"a",@progbits
    .p2align 2
.Lentries:
    .popsection
    .set .Ln, 1
    .rept 16
    literal .Ln
    .set .Ln, .Ln + 1
    .endr
    .rept 112
    longer literal
    .endr
    .pushsection .rodata.vellum_unpack_row,"a",@progbits
    .long .Lfail
    .popsection
    .rept 112
    longer repeat
    .endr
    .set .Ln, 16
    .rept 15
    repeat .Ln
    .set .Ln, .Ln - 1
    .endr

/* Literals of 17 to 128 bytes: D1 holds the length less one. */
.Llonger_literal:
    addq.w #1,%d1
    sub.w %d1,%d0
    bcs.w .Lfail
    move.w %d1,%d3
    lsr.w #2,%d3
    subq.w #1,%d3
2:  move.l (%a0)+,(%a1)+
    dbra %d3,2b
    moveq #3,%d3
    and.w %d1,%d3
    neg.w %d3
    jmp (3f,%pc,%d3.w*2)
    move.b (%a0)+,(%a1)+
    move.b (%a0)+,(%a1)+
    move.b (%a0)+,(%a1)+
3:  next

/* Repeats of 17 to 128 bytes: D1 holds 257 less the length. */
.Llonger_repeat:
    move.w #257,%d3
    sub.w %d1,%d3
    sub.w %d3,%d0
    bcs.w .Lfail
    move.b (%a0)+,%d2
    move.w %d3,%d1
    move.l (.Lspread,%pc,%d2.w*4),%d2
    lsr.w #2,%d1
    subq.w #1,%d1
2:  move.l %d2,(%a1)+
    dbra %d1,2b
    and.w #3,%d3
    neg.w %d3
    jmp (3f,%pc,%d3.w*2)
    move.b %d2,(%a1)+
    move.b %d2,(%a1)+
    move.b %d2,(%a1)+
3:  moveq #0,%d1
    moveq #0,%d2
    next

.Ldone:
    moveq #1,%d0
    jmp (%a2)
.Lfail:
    moveq #0,%d0
    jmp (%a2)
    .size vellum_unpack_row, . - vellum_unpack_row

/* Each byte in all four bytes of a long word. */
    .section .rodata.vellum_unpack_row_spread,"a",@progbits
    .p2align 2
.Lspread:
    .set .Lv, 0
    .rept 256
    .long .Lv * 0x01010101
    .set .Lv, .Lv + 1
    .endr
