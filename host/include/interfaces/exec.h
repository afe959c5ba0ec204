// The exec "main" interface.
#ifndef INTERFACES_EXEC_H
#define INTERFACES_EXEC_H

#include <exec/interfaces.h>
#include <exec/libraries.h>
#include <exec/tags.h>

// Tags of an emulator request (EmulateTags): the entry offset, then one tag per register.
#define EMU_EntryOffset 0x80000015UL // value: signed offset added to the start address
#define EMU_D0 0x80000001UL          // EMU_D0 + n: data register Dn, n from 0 to 7
#define EMU_A0 0x80000009UL          // EMU_A0 + n: address register An, n from 0 to 7

struct ExecIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct ExecIFace *Self);
    ULONG (*Release)(struct ExecIFace *Self);
    void (*Expunge)(struct ExecIFace *Self);
    struct Interface *(*Clone)(struct ExecIFace *Self);
    struct Library *(*OpenLibrary)(struct ExecIFace *Self, CONST_STRPTR name, ULONG version);
    void (*CloseLibrary)(struct ExecIFace *Self, struct Library *library);
    struct Interface *(*GetInterface)(struct ExecIFace *Self, struct Library *library, CONST_STRPTR name, ULONG version,
                                      const struct TagItem *tags);
    void (*DropInterface)(struct ExecIFace *Self, struct Interface *iface);
    struct Interface *(*MakeInterfaceTags)(struct ExecIFace *Self, struct Library *library, const struct TagItem *tags);
    void (*AddInterface)(struct ExecIFace *Self, struct Library *library, struct Interface *iface);
    // Runs 68k code from start + the request's entry offset with the requested registers set in
    // the current register set; returns D0 at the routine's return. The request is 32-bit words:
    // (tag, value) pairs ended by a lone TAG_END.
    ULONG (*EmulateTags)(struct ExecIFace *Self, APTR start, const ULONG *request);
    // Blocks until one of the signals in the set has arrived; returns and clears those received.
    ULONG (*Wait)(struct ExecIFace *Self, ULONG signalSet);
};

#endif
