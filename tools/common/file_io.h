// Whole-file reading and writing for the tools.
#ifndef TOOLS_COMMON_FILE_IO_H
#define TOOLS_COMMON_FILE_IO_H

#include <span>
#include <stdint.h>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Largest input file the tools read.
inline constexpr size_t kMaxInputBytes = size_t(256) << 20;

// Returns empty and fills `out`, or the fault (naming the file). Only a regular file is read: a
// FIFO or a device is refused at once.
[[nodiscard]] std::string readFile(const std::string &path, std::vector<uint8_t> &out);

// Writes `bytes` to a temporary file next to `path`, flushes it to the disk and renames it over
// `path`, so a failed write leaves any earlier file of that name as it was. The earlier file's
// mode is kept; a link is replaced where it points. Returns empty or the fault.
[[nodiscard]] std::string writeFileReplacing(const std::string &path, std::span<const uint8_t> bytes);

// Says on standard error, as `tool`'s warning, when a file of `bytes` written to `path` is larger
// than the library reads (its largest image): the viewers will refuse it.
void warnIfTooLargeToShow(std::string_view tool, const std::string &path, size_t bytes);

// True when both names lead to one existing file (through links too): an output that is also
// an input would be read and then replaced.
[[nodiscard]] bool sameFile(const std::string &a, const std::string &b);

} // namespace tools

#endif
