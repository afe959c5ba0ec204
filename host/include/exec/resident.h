// The resident tag by which the loader finds a module and its init routine.
//
// Packed and 2-byte aligned: 26 bytes on the platform, with the fields at bytes 0, 2, 6, 10,
// 11, 12, 13, 14, 18 and 22.
#ifndef EXEC_RESIDENT_H
#define EXEC_RESIDENT_H

#include <exec/types.h>

#include <stddef.h>
#include <stdint.h>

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
    APTR rt_Init; // the init routine, a ResidentInit when RTF_NATIVE is set
};

#define RTC_MATCHWORD 0x4AFC
#define RTF_NATIVE 0x20 // the init routine is native code

#if UINTPTR_MAX == 0xFFFFFFFF // the platform's layout: each field at its byte, no padding
static_assert(sizeof(struct Resident) == 26 && alignof(struct Resident) == 2, "26 bytes at an even address");
static_assert(offsetof(struct Resident, rt_MatchWord) == 0 && sizeof(Resident::rt_MatchWord) == 2, "match word");
static_assert(offsetof(struct Resident, rt_MatchTag) == 2 && sizeof(Resident::rt_MatchTag) == 4, "self pointer");
static_assert(offsetof(struct Resident, rt_EndSkip) == 6 && sizeof(Resident::rt_EndSkip) == 4, "end-skip");
static_assert(offsetof(struct Resident, rt_Flags) == 10 && sizeof(Resident::rt_Flags) == 1, "flags");
static_assert(offsetof(struct Resident, rt_Version) == 11 && sizeof(Resident::rt_Version) == 1, "version");
static_assert(offsetof(struct Resident, rt_Type) == 12 && sizeof(Resident::rt_Type) == 1, "type");
static_assert(offsetof(struct Resident, rt_Pri) == 13 && sizeof(Resident::rt_Pri) == 1, "priority");
static_assert(offsetof(struct Resident, rt_Name) == 14 && sizeof(Resident::rt_Name) == 4, "name");
static_assert(offsetof(struct Resident, rt_IdString) == 18 && sizeof(Resident::rt_IdString) == 4, "id string");
static_assert(offsetof(struct Resident, rt_Init) == 22 && sizeof(Resident::rt_Init) == 4, "init routine");
#endif

#endif
