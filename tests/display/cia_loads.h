// What the CPU's own tables of CIA-A loads share: the counted way, with the button up or down.
#ifndef TESTS_DISPLAY_CIA_LOADS_H
#define TESTS_DISPLAY_CIA_LOADS_H

#include "host/exec/options.h"

#include <limits.h>

inline host::Options countedReads(bool down) {
    host::Options options;
    options.buttonDown = down;
    options.buttonAfter = LONG_MAX; // counted, and never down by count
    return options;
}

#endif
