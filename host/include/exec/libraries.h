// The record at the base of every library that native code opens with OpenLibrary.
//
// A 68k library's base points at the 68k library's own record instead (big-endian, in the
// emulator's memory); native code never reads that one, it only passes the base on.
#ifndef EXEC_LIBRARIES_H
#define EXEC_LIBRARIES_H

#include <exec/nodes.h>

struct Library {
    struct Node lib_Node; // ln_Name holds the library's name
    UBYTE lib_Flags;      // LIBF_ flags
    UBYTE lib_Pad;
    UWORD lib_NegSize; // bytes of entry points in front of the base
    UWORD lib_PosSize; // bytes of data from the base on
    UWORD lib_Version; // what OpenLibrary compares with the lowest version asked for
    UWORD lib_Revision;
    CONST_STRPTR lib_IdString; // a readable identification
    ULONG lib_Sum;
    UWORD lib_OpenCnt; // number of opens not yet closed
};

#endif
