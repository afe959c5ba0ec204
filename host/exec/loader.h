// The loader of native interface modules.
#ifndef HOST_EXEC_LOADER_H
#define HOST_EXEC_LOADER_H

#include <exec/execbase.h>
#include <exec/resident.h>
#include <string>

namespace host {

struct LoadedModule {
    void *handle = nullptr;               // the loaded file
    const struct Resident *tag = nullptr; // its resident tag
};

// Loads the module file, finds its resident tag by the match word and self pointer, and calls
// its native init routine with the execution base as third argument.
bool loadInterfaceModule(const std::string &path, struct ExecBase *sysBase, LoadedModule &out, std::string &error);
void unloadInterfaceModule(LoadedModule &module);

// The resident tag within [start, start + length): a match word at an even address followed
// by a pointer to that address. Null when there is none.
const struct Resident *findResident(const void *start, size_t length);

} // namespace host

#endif
