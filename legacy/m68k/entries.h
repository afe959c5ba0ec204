// The library's entry points: the stubs that the jump table names (entry_stubs.S) and the
// routines they call (entries.cpp), one of each per operation of the operation table
// (vellum_ops.def).
#ifndef VELLUM_M68K_ENTRIES_H
#define VELLUM_M68K_ENTRIES_H

#include <stdint.h>

extern "C" {

// Register-convention entry points, vellum_stub_OpenIFF and so on: never called from C, only
// their addresses are taken.
#define VELL_OP(slot, name, offset, result, ...) void vellum_stub_##name();
#include "include/libraries/vellum_ops.def"
#undef VELL_OP
void vellum_stub_nothing(); // returns 0

// The init routine (called by _start): builds the jump table and the Library record and
// returns the library base.
uint32_t vellum_init();
}

#endif
