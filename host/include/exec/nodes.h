// List nodes, the first field of most system records.
#ifndef EXEC_NODES_H
#define EXEC_NODES_H

#include <exec/types.h>

struct Node {
    struct Node *ln_Succ; // next node in the list
    struct Node *ln_Pred; // previous node in the list
    UBYTE ln_Type;        // NT_ value below
    BYTE ln_Pri;          // priority, for sorted lists
    CONST_STRPTR ln_Name; // the node's name, or null
};

#define NT_UNKNOWN 0
#define NT_LIBRARY 9
#define NT_INTERFACE 40

#endif
