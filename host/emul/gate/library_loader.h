// Loading a 68k library image into the arena, whichever backend runs it.
#ifndef HOST_EMUL_LIBRARY_LOADER_H
#define HOST_EMUL_LIBRARY_LOADER_H

#include "host/exec/emulator.h"

#include <string>

namespace host::emul {

class Backend;

// Reads the ELF image at `path`, copies its segments into the library region, runs its init
// routine on `cpu` and checks the base it returns: a Library record and a jump table inside
// the arena. False, with the reason, when any of that fails.
bool loadLibraryImage(const std::string &path, Backend &cpu, LoadedLibrary &out, std::string &error);

} // namespace host::emul

#endif
