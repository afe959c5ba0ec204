/*
 * Parses a tool's command line into its settings and positional arguments and reports faults in
 * one form. startTool runs parseCommandLine, which passes each value to its option's `apply`, and
 * then either ends the run with an exit code or lets the tool go on. A fault travels as a string,
 * empty for success, until `fail` prints it and returns exit code 1.
 */
#include "tools/common/command_line.h"

#include <charconv>
#include <stdio.h>

namespace tools {

std::string parseCommandLine(int argc, char **argv, std::span<const CommandOption> options,
                             std::vector<std::string> &positional) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        size_t equals = arg.find('=');
        std::string_view name = arg.substr(0, equals);
        const CommandOption *option = nullptr;
        for (const CommandOption &s : options)
            if (s.name == name) option = &s;
        if (!option) return "unknown option " + std::string(name) + " (see --help)";
        std::string_view value;
        if (option->takesValue) {
            // The next argument is taken as the value even if it starts with "--".
            if (equals != std::string_view::npos) value = arg.substr(equals + 1);
            else if (i + 1 < argc) value = argv[++i];
            else return std::string(name) + " needs a value";
        } else if (equals != std::string_view::npos) {
            return std::string(name) + " takes no value";
        }
        if (std::string fault = option->apply(value); !fault.empty()) return std::string(name) + ": " + fault;
    }
    return {};
}

std::optional<int64_t> parseNumber(std::string_view text, int64_t min, int64_t max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.size() > 1 && text[0] == '$') {
        text.remove_prefix(1);
        base = 16;
    }
    int64_t value = 0;
    // from_chars reports overflow in `ec` and stops at the first character that does not fit, so
    // the end is compared to refuse "12x". "0x8000" and "$8000" both give 32768.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::string quoted(std::string_view value) {
    std::string text = "\"";
    text += value;
    text += '"';
    return text;
}

int fail(std::string_view tool, const std::string &message) {
    fprintf(stderr, "%.*s: %s\n", int(tool.size()), tool.data(), message.c_str());
    return 1;
}

// `help` is a reference because parsing sets it during this call; a copy would still hold the old
// value when it is tested.
std::optional<int> startTool(std::string_view tool, int argc, char **argv, std::span<const CommandOption> options,
                             const bool &help, std::span<const char *const> helpText,
                             std::vector<std::string> &positional) {
    if (std::string fault = parseCommandLine(argc, argv, options, positional); !fault.empty()) return fail(tool, fault);
    if (!help) return std::nullopt;
    for (const char *text : helpText) std::fputs(text, stdout);
    return 0;
}

} // namespace tools
