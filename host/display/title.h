// The window's title: the program and its arguments, then the facts of the picture it shows,
// e.g. "stillview pic.iff — 320×256, 32 colours".
#ifndef HOST_DISPLAY_TITLE_H
#define HOST_DISPLAY_TITLE_H

#include "host/display/hardware.h"

#include <string>
#include <vector>

namespace host::display {

// The program's own name (its path left out) and its arguments, each quoted when the shell
// would need it to be read back as one; control characters shown as '?'.
std::string commandTitle(const std::vector<std::string> &command);

// "320×256, 32 colours"; modes other than low resolution named: "640×512, hires, lace, 16
// colours", "320×256, HAM6", "320×256, EHB" (extra half-brite, 64 colours).
std::string screenFacts(const ScreenFacts &facts);

} // namespace host::display

#endif
