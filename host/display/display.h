// The display "hardware": graphics.library, intuition.library, the CIA-A port and the backends.
#ifndef HOST_DISPLAY_DISPLAY_H
#define HOST_DISPLAY_DISPLAY_H

#include <atomic>

namespace host {

class Exec;
struct Options;

namespace display {

// Makes graphics.library and intuition.library known to exec and maps the CIA-A page.
void install(Exec &exec, const Options &options);

// Runs the hardware on the process's first thread (window or headless: vertical blanks, input,
// Ctrl-C) until `programDone` becomes true.
void run(const std::atomic<bool> &programDone);

// Closes the window and releases what install() made.
void shutdown();

} // namespace display
} // namespace host

#endif
