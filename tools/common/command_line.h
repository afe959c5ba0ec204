// Command lines of the tools: "--name VALUE", "--name=VALUE" or "--name" for a flag, anywhere
// among the other arguments; "--" ends the options.
#ifndef TOOLS_COMMON_COMMAND_LINE_H
#define TOOLS_COMMON_COMMAND_LINE_H

#include <functional>
#include <optional>
#include <span>
#include <stdint.h>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct CommandOption {
    std::string_view name; // "--planes"
    bool takesValue = false;
    // Takes the value (empty for a flag); returns the fault or empty.
    std::function<std::string(std::string_view value)> apply;
};

// Applies the options and collects the other arguments. Returns the fault or empty.
[[nodiscard]] std::string parseCommandLine(int argc, char **argv, std::span<const CommandOption> options,
                                           std::vector<std::string> &positional);

// A whole decimal number, or hexadecimal after "0x" or "$", within [min, max].
std::optional<int64_t> parseNumber(std::string_view text, int64_t min, int64_t max);

// A value as the faults quote it: "value". Faults start with it; appending to it is also the
// form of string building that GCC 12 does not misreport at -O3 (-Wrestrict).
std::string quoted(std::string_view value);

// An option handler that stores a number within [min, max] into `target`.
template <typename T>
std::function<std::string(std::string_view)> numberInto(T &target, int64_t min, int64_t max) {
    return [&target, min, max](std::string_view v) -> std::string {
        std::optional<int64_t> n = parseNumber(v, min, max);
        if (!n) return quoted(v) + " is not a number from " + std::to_string(min) + " to " + std::to_string(max);
        target = T(*n);
        return {};
    };
}

// Prints "tool: message" on standard error; returns the tools' failure exit code.
int fail(std::string_view tool, const std::string &message);

// The start of a tool: parses the command line, and prints `helpText` on standard output once
// the options have set `help`. Returns the exit code when the run ends there (a fault or help),
// nothing when the tool goes on with `positional`.
std::optional<int> startTool(std::string_view tool, int argc, char **argv, std::span<const CommandOption> options,
                             const bool &help, std::span<const char *const> helpText,
                             std::vector<std::string> &positional);

} // namespace tools

#endif
