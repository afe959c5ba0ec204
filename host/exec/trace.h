// The trace: one line per platform call, in call order, flushed as written.
//
// The operation's name, its arguments, then "->" and the result; addresses and words in hex,
// strings in double quotes. Operations without a result end after their arguments.
#ifndef HOST_EXEC_TRACE_H
#define HOST_EXEC_TRACE_H

#include <stdio.h>
#include <string>

namespace host::trace {

extern FILE *file; // null when tracing is off

inline bool on() { return file != nullptr; }
// False, with the reason, when the file cannot be written.
bool open(const std::string &path, std::string &error);
void close();
// A write that fails (a full disk, /dev/full) is reported once on standard error; the trace ends
// there and the run goes on.
void line(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace host::trace

#endif
