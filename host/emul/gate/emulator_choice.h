// The 68k backend that AMIHOST_OPTIONS' `cpu` names.
#ifndef HOST_EMUL_EMULATOR_CHOICE_H
#define HOST_EMUL_EMULATOR_CHOICE_H

#include "host/exec/emulator.h"
#include "host/exec/options.h"

#include <memory>

namespace host {

std::unique_ptr<Emulator68k> makeEmulator(Options::Cpu cpu);

} // namespace host

#endif
