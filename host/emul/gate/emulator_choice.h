// The 68k backend that AMIHOST_OPTIONS' `cpu` names.
#ifndef HOST_EMUL_EMULATOR_CHOICE_H
#define HOST_EMUL_EMULATOR_CHOICE_H

#include "host/exec/emulator.h"
#include "host/exec/options.h"

#include <memory>
#include <string>

namespace host {

// Null, with the reason, when the backend cannot start (libunicorn missing, say).
std::unique_ptr<Emulator68k> makeEmulator(Options::Cpu cpu, std::string &error);

// The same for tests and benchmarks, which have no one to hand the reason to: it goes to
// standard error, and the result is null.
std::unique_ptr<Emulator68k> makeEmulator(Options::Cpu cpu);

} // namespace host

#endif
