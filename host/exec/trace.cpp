#include "host/exec/trace.h"

#include <errno.h>
#include <mutex>
#include <stdarg.h>
#include <string.h>

namespace host::trace {

FILE *file = nullptr;

namespace {

std::mutex writing;
std::string filePath; // for the report of a failed write
bool failed = false;  // a write failed: reported once, nothing more is written

// Reports the failure once; the run goes on as it would without a trace.
void reportFailure(int error) {
    if (failed) return;
    failed = true;
    fprintf(stderr, "trace: cannot write %s: %s\n", filePath.c_str(), strerror(error));
}

} // namespace

bool open(const std::string &path, std::string &error) {
    std::lock_guard lock(writing);
    if (file) fclose(file);
    file = fopen(path.c_str(), "w");
    filePath = path;
    failed = false;
    if (!file) error = strerror(errno);
    return file != nullptr;
}

void close() {
    std::lock_guard lock(writing);
    if (file && fclose(file) != 0) reportFailure(errno);
    file = nullptr;
}

void line(const char *format, ...) {
    std::lock_guard lock(writing);
    if (!file || failed) return;
    va_list args;
    va_start(args, format);
    const bool written = vfprintf(file, format, args) >= 0 && fputc('\n', file) != EOF && fflush(file) == 0;
    va_end(args);
    if (!written) reportFailure(errno);
}

} // namespace host::trace
