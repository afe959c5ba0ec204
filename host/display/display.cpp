#include "host/display/display.h"

namespace host::display {

void install(Exec &, const Options &) {}
void run(const std::atomic<bool> &) {}
void shutdown() {}

} // namespace host::display
