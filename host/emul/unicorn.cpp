/*
 * Defines the factory, which returns a null pointer to its caller.
 */
#include "host/emul/unicorn.h"

namespace host {

std::unique_ptr<Emulator68k> makeUnicornEmulator() { return nullptr; }

} // namespace host
