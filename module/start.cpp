// The module file's entry point as a program: there is nothing to do.
#include "module.h"

extern "C" void _start(void) {}
