// Interface records: a data header followed by entry-point slots.
//
// The header is fifteen 32-bit words on the platform (60 bytes), so slot i lies at byte
// 60 + 4 * i there. Every slot's routine takes the record it was called through first.
#ifndef EXEC_INTERFACES_H
#define EXEC_INTERFACES_H

#include <exec/nodes.h>

#include <stddef.h>
#include <stdint.h>

struct Interface;

struct InterfaceData {
    struct Interface *Next; // the library's list of interfaces
    struct Interface *Prev;
    CONST_STRPTR Name;       // the interface's name, e.g. "vellum.library.main"
    struct Library *LibBase; // the library the interface belongs to
    // Holds on the record: Obtain adds one, Release takes one, and each answers the count as it
    // was before its change (Release at 0 changes only the count).
    ULONG RefCount;
    ULONG Version;          // the interface's version
    ULONG Flags;            // IFLF_ flags
    ULONG SlotCount;        // entry-point slots behind the header
    ULONG PositiveSize;     // bytes of the whole record
    APTR IExecPrivate;      // the exec interface of whoever completed the record
    APTR EnvironmentVector; // free for the interface's owner
    ULONG Reserved[4];
};

#define IFLF_NONE 0UL

// The four slots that every interface starts with.
struct Interface {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct Interface *Self);
    ULONG (*Release)(struct Interface *Self);
    void (*Expunge)(struct Interface *Self);
    struct Interface *(*Clone)(struct Interface *Self);
};

// Tags of MakeInterfaceTags.
#define MIT_VectorTable (TAG_USER + 1) // the vector table: slot words, ended by (APTR)-1
#define MIT_Version (TAG_USER + 6)     // the interface's version
#define MIT_Name (TAG_USER + 9)        // the interface's name

// The word that ends a vector table.
#define VECTOR_TABLE_END ((APTR)(IPTR)-1)

#if UINTPTR_MAX == 0xFFFFFFFF // the platform's layout
static_assert(sizeof(struct InterfaceData) == 60, "the header is fifteen 32-bit words");
static_assert(offsetof(struct InterfaceData, LibBase) == 12 && sizeof(InterfaceData::LibBase) == 4,
              "LibBase is the header's fourth word");
static_assert(offsetof(struct InterfaceData, RefCount) == 16 && sizeof(InterfaceData::RefCount) == 4,
              "RefCount is the header's fifth word");
static_assert(offsetof(struct InterfaceData, IExecPrivate) == 36 && sizeof(InterfaceData::IExecPrivate) == 4,
              "IExecPrivate is the header's tenth word");
static_assert(offsetof(struct Interface, Obtain) == 60 && offsetof(struct Interface, Release) == 64 &&
                  offsetof(struct Interface, Expunge) == 68 && offsetof(struct Interface, Clone) == 72,
              "slot i lies at byte 60 + 4 * i");
#endif

#endif
