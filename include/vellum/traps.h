// The hosted platform's services for 68k code, one `trap #n` each: the contract between our
// vellum.library (legacy/m68k) and the host that runs it (host/emul). Plain defines, so that
// assembler sources can use them too. Arguments and results travel in registers; the host
// changes D0 only.
//
//   trap  service  arguments                      result in D0
//   #1    open     A0 name, D1 mode               handle > 0, or 0
//   #2    read     D1 handle, A0 buffer, D0 size  bytes read, or -1
//   #3    write    D1 handle, A0 buffer, D0 size  bytes written, or -1
//   #4    size     D1 handle                      file size, or 0xFFFFFFFF
//   #5    close    D1 handle                      -
//   #6    alloc    D0 size                        zero-filled block, or 0
//   #7    free     A0 block (or 0)                -
//   #8    copy     A0 to, A1 from, D0 size        - (the areas may overlap)
//   #9    fill     A0 to, D1 byte, D0 size        -
//   #10   column   A0 to, D1 stride, A1 items,    - (item i to A0 + i * D1, from A1 + i * width)
//         copy     D0 count, D2 mode
//   #11   column   A0 to, D1 stride, A1 item,     - (the one item at A1 to A0 + i * D1)
//         fill     D0 count, D2 mode
//   #12   commit   D1 handle                      0, or -1 (a created file replaces its name;
//                                                 the handle is closed either way)
//
// A column's mode is the item's width in bytes (1, 2 or 4), plus VELLUM_COLUMN_XOR to XOR the
// items into the bytes there instead of storing them. Rows are done in order, bytes in order.
//   #15   return   -                              (the host's sentinel: a call is over)
//
// Every other trap is a fault.
#ifndef VELLUM_TRAPS_H
#define VELLUM_TRAPS_H

#define VELLUM_TRAP_OPEN 1
#define VELLUM_TRAP_READ 2
#define VELLUM_TRAP_WRITE 3
#define VELLUM_TRAP_SIZE 4
#define VELLUM_TRAP_CLOSE 5
#define VELLUM_TRAP_ALLOC 6
#define VELLUM_TRAP_FREE 7
#define VELLUM_TRAP_COPY 8
#define VELLUM_TRAP_FILL 9
#define VELLUM_TRAP_COLUMN_COPY 10
#define VELLUM_TRAP_COLUMN_FILL 11
#define VELLUM_TRAP_COMMIT 12
#define VELLUM_COLUMN_XOR 0x100
#define VELLUM_TRAP_RETURN 15

#endif
