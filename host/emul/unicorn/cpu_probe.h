// The start-up self-test: does the emulated CPU run ordinary 68020 code?
#ifndef HOST_EMUL_CPU_PROBE_H
#define HOST_EMUL_CPU_PROBE_H

#include <string>
#include <unicorn/unicorn.h>

namespace host::emul {

// Runs a short program that only a 68020-class CPU gets right (bit fields, DBcc, word
// arithmetic, 64-bit multiply, EXTB) on `uc`, which has the arena mapped and no hooks yet.
// False, with what went wrong, when the result is not the one a 68020 gives. Uses the probe
// area and the top of the 68k stack; leaves the CPU's registers changed. A ColdFire, a 68000 or a
// 68060 stops at BFEXTU or at the 64-bit MULU.L.
bool probeCpu(uc_engine *uc, std::string &why);

} // namespace host::emul

#endif
