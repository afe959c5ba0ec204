// The operation table (libraries/vellum_ops.def) as the module's tests read it: the tests hold the
// module to the table and to the rules of the calling convention, not to a copy of either.
#ifndef TESTS_MODULE_OPERATION_LIST_H
#define TESTS_MODULE_OPERATION_LIST_H

#include "module.h"

#include <vector>

// Words of the current emulated register set, D0 to D7 then A0 to A7.
enum { D0, D1, D2, D3, D4, D5, D6, D7, A0, A1, A2, A3, A4, A5, A6, A7 };

enum ResultKind { NONE, WORD32, TRUTH16 };

struct LibraryOperation {
    const char *name; // "VELL_OpenIFF"
    int slot;         // in the "main" interface
    ResultKind result;
    std::vector<int> registers; // argument registers, in argument order
    APTR routine;               // the module's routine that the operation table names for the slot
};

inline const std::vector<LibraryOperation> &libraryOperations() {
    static const std::vector<LibraryOperation> operations = {
#define VELL_OP(slot, name, offset, result, ...)                                                                       \
    {"VELL_" #name, slot, result, {__VA_ARGS__}, (APTR)_Vellum_VELL_##name},
#include <libraries/vellum_ops.def>
#undef VELL_OP
    };
    return operations;
}

// The operation in `slot`, or null for a slot that the operation table does not fill.
inline const LibraryOperation *operationInSlot(int slot) {
    for (const LibraryOperation &op : libraryOperations())
        if (op.slot == slot) return &op;
    return nullptr;
}

#endif
