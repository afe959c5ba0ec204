// The intuition "main" interface.
#ifndef INTERFACES_INTUITION_H
#define INTERFACES_INTUITION_H

#include <exec/interfaces.h>
#include <intuition/screens.h>

// Screen calls go through this table of function pointers, with the record itself passed as Self;
// the slot order is the binary layout, so moving a slot breaks compiled callers.
struct IntuitionIFace {
    struct InterfaceData Data;
    ULONG (*Obtain)(struct IntuitionIFace *Self);
    ULONG (*Release)(struct IntuitionIFace *Self);
    void (*Expunge)(struct IntuitionIFace *Self);
    struct Interface *(*Clone)(struct IntuitionIFace *Self);
    struct Screen *(*OpenScreen)(struct IntuitionIFace *Self, const struct NewScreen *newScreen);
    BOOL (*CloseScreen)(struct IntuitionIFace *Self, struct Screen *screen);
    void (*ScreenToFront)(struct IntuitionIFace *Self, struct Screen *screen);
    // Rebuilds this screen's viewport only; the change shows once RethinkDisplay has merged it
    // into the display.
    LONG (*MakeScreen)(struct IntuitionIFace *Self, struct Screen *screen);
    LONG (*RethinkDisplay)(struct IntuitionIFace *Self);
};

#endif
