// The resident tag by which the loader finds a module and its init routine.
//
// Packed and 2-byte aligned: 26 bytes on the platform, with the fields at bytes 0, 2, 6, 10,
// 11, 12, 13, 14, 18 and 22.
#ifndef EXEC_RESIDENT_H
#define EXEC_RESIDENT_H

#include <exec/types.h>

struct ExecBase;

// The init routine of a native module: the loader's two words, then the execution base.
typedef void (*ResidentInit)(APTR, APTR, struct ExecBase *SysBase);

struct __attribute__((packed, aligned(2))) Resident {
    UWORD rt_MatchWord;           // RTC_MATCHWORD
    struct Resident *rt_MatchTag; // the tag's own address
    APTR rt_EndSkip;              // the first byte behind the tag
    UBYTE rt_Flags;               // RTF_ flags
    UBYTE rt_Version;
    UBYTE rt_Type;
    BYTE rt_Pri;
    CONST_STRPTR rt_Name;
    CONST_STRPTR rt_IdString;
    APTR rt_Init;                 // the init routine, a ResidentInit when RTF_NATIVE is set
};

#define RTC_MATCHWORD 0x4AFC
#define RTF_NATIVE 0x20 // the init routine is native code

#endif
