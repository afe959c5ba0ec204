#include "host/exec/trace.h"

#include <mutex>
#include <stdarg.h>

namespace host::trace {

FILE *file = nullptr;

namespace {
std::mutex writing;
}

bool open(const std::string &path) {
    std::lock_guard lock(writing);
    if (file) fclose(file);
    file = fopen(path.c_str(), "w");
    return file != nullptr;
}

void close() {
    std::lock_guard lock(writing);
    if (file) fclose(file);
    file = nullptr;
}

void line(const char *format, ...) {
    std::lock_guard lock(writing);
    if (!file) return;
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fputc('\n', file);
    fflush(file);
}

} // namespace host::trace
