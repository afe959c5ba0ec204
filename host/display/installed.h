// For tests: the hardware that install() made, between install() and shutdown().
#ifndef HOST_DISPLAY_INSTALLED_H
#define HOST_DISPLAY_INSTALLED_H

#include "host/display/hardware.h"

namespace host::display {

Hardware *installedHardware(); // null when nothing is installed

} // namespace host::display

#endif
