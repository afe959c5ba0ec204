// AMIHOST_OPTIONS, in the style of ASAN_OPTIONS: key=value pairs separated by ':'.
#include "host/exec/options.h"

#include <assert.h>
#include <charconv>

namespace host {
namespace {

// Reads the whole of `text` as a decimal number. from_chars takes no leading space or '+', and the
// `end` check refuses trailing characters, so "12x" and an empty text both fail. `out` is written
// only on success. T is deduced from `out` and both limits, so all three must have the same type,
// hence 0L and 1u at the calls.
template <typename T>
bool parseNumber(std::string_view text, T &out, T lowest, T highest) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) return false;
    out = value;
    return true;
}

// The parts are views into `text`, so its characters must outlive them. Empty parts are kept: an
// empty text gives one empty part, and "a,,b" gives three.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // With `<=`, a separator at the very end still yields a last empty part: for "a," the second
    // round starts at 2, the size, and pushes "".
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The operations that `fail` can make fail: the names the platform counts with failsNow.
constexpr std::string_view kFailable[] = {"OpenLibrary", "GetInterface", "MakeInterfaceTags", "EmulateTags",
                                          "OpenScreen"};

// Compares exactly, case included. Option parsing and failsNow share this one table.
bool failable(std::string_view operation) {
    for (std::string_view name : kFailable)
        if (name == operation) return true;
    return false;
}

// "name@N,name@N": every name non-empty, every N within [lowest, highest].
bool parseNamedNumbers(std::string_view text, std::vector<std::pair<std::string, unsigned>> &out, unsigned lowest,
                       unsigned highest) {
    for (std::string_view item : split(text, ',')) {
        // Splits at the last '@', so a name may itself contain one: "a@b@3" gives "a@b" and 3.
        size_t at = item.rfind('@');
        unsigned number = 0;
        if (at == std::string_view::npos || at == 0 || !parseNumber(item.substr(at + 1), number, lowest, highest))
            return false;
        // Items are appended, so a repeated key adds to the earlier list. Items before a bad one
        // stay in `out`; parseOptions then drops the whole set.
        out.emplace_back(std::string(item.substr(0, at)), number);
    }
    return true;
}

bool parseNames(std::string_view text, std::vector<std::string> &out) {
    for (std::string_view item : split(text, ',')) {
        if (item.empty()) return false;
        out.emplace_back(item);
    }
    return true;
}

// Single settings are overwritten when a key comes again, while the list keys accumulate. False
// means that the value was refused.
bool parseValue(std::string_view key, std::string_view value, Options &o) {
    if (key == "display") {
        if (value == "window") o.display = Options::Display::Window;
        else if (value == "headless") o.display = Options::Display::Headless;
        else if (value == "auto") o.display = Options::Display::Auto;
        else return false;
        return true;
    }
    if (key == "cpu") {
        if (value == "interpreter") o.cpu = Options::Cpu::Interpreter;
        else if (value == "unicorn") o.cpu = Options::Cpu::Unicorn;
        else return false;
        return true;
    }
    if (key == "button") {
        if (value != "up" && value != "down") return false;
        o.buttonDown = value == "down";
        return true;
    }
    if (key == "capture_display") {
        if (value != "on" && value != "off") return false;
        o.captureDisplay = value == "on";
        return true;
    }
    if (key == "break") {
        if (value != "wait") return false;
        o.breakOnWait = true;
        return true;
    }
    if (key == "button_after") return parseNumber(value, o.buttonAfter, 0L, 0x7fffffffL);
    if (key == "columns") return parseNumber(value, o.columns, 1u, 0xffffu);
    if (key == "rows") return parseNumber(value, o.rows, 1u, 0xffffu);
    if (key == "view_dx") return parseNumber(value, o.viewDx, -0x8000, 0x7fff);
    if (key == "fail") return parseNamedNumbers(value, o.fail, 1, 0x7fffffff);
    if (key == "libversion") return parseNamedNumbers(value, o.libversion, 0, 0xffff);
    if (key == "nolib") return parseNames(value, o.nolib);
    // The remaining keys take free text. An empty value is refused, so a later pair cannot set one
    // of them back to empty.
    std::string *text = key == "capture" ? &o.capture : key == "trace" ? &o.trace : key == "libs" ? &o.libs : nullptr;
    if (!text || value.empty()) return false;
    *text = value;
    return true;
}

// Must list each key that parseValue handles: one missing here is reported as unknown before
// parseValue sees it.
bool knownKey(std::string_view key) {
    static constexpr std::string_view keys[] = {"display", "capture", "button",  "button_after", "break",
                                                "trace",   "fail",    "nolib",   "libversion",   "libs",
                                                "columns", "rows",    "view_dx", "cpu",          "capture_display"};
    for (std::string_view k : keys)
        if (k == key) return true;
    return false;
}

} // namespace

bool parseOptions(std::string_view text, Options &out, std::string &error) {
    // Filled apart from `out`, which stays untouched when any pair is refused.
    Options parsed;
    for (std::string_view pair : split(text, ':')) {
        // Allows an empty text and stray separators, as in "rows=200:".
        if (pair.empty()) continue;
        size_t equals = pair.find('=');
        // Without '=', the whole pair becomes the key, so "cpu" alone is reported as a bad value,
        // not as an unknown key.
        std::string_view key = pair.substr(0, equals);
        if (!knownKey(key)) {
            error = "unknown key '" + std::string(key) + "'";
            return false;
        }
        // Only the first '=' separates: "trace=a=b" gives the value "a=b". A ':' cannot be part of
        // a value, since the text was already split there.
        std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        if (equals == std::string_view::npos || !parseValue(key, value, parsed)) {
            error = "bad value '" + std::string(value) + "' for key '" + std::string(key) + "'";
            return false;
        }
    }
    // A misspelt operation would inject nothing and let the run pass for the wrong reason.
    for (const auto &[operation, k] : parsed.fail) {
        if (!failable(operation)) {
            error = "unknown operation '" + operation + "' for key 'fail' (known:";
            for (std::string_view name : kFailable)
                error += std::string(name == kFailable[0] ? " " : ", ") + std::string(name);
            error += ")";
            return false;
        }
    }
    out = std::move(parsed);
    return true;
}

// Counts per operation, starting at 1 for the first call. With OpenScreen@2 in the plan, the first
// call gives false, the second true and the third false again; several entries for one operation
// each hit their own call.
bool FailureInjection::failsNow(std::string_view operation) {
    assert(failable(operation) && "an operation that fail= cannot name");
    // With no plan, nothing is counted and the lock is not taken.
    if (plan_.empty()) return false;
    std::lock_guard lock(mutex_);
    auto it = counts_.find(operation);
    // The map's transparent comparison lets find() take the view; a string is built only at an
    // operation's first call.
    if (it == counts_.end()) it = counts_.emplace(std::string(operation), 0).first;
    // Done under the lock, so concurrent calls each get a number of their own.
    unsigned count = ++it->second;
    for (const auto &[name, k] : plan_)
        if (name == operation && k == count) return true;
    return false;
}

// The last setting for the library stands, as for every other key.
unsigned Options::reportedVersion(std::string_view library, unsigned own) const {
    for (auto entry = libversion.rbegin(); entry != libversion.rend(); ++entry)
        if (entry->first == library) return entry->second;
    // Reached only when no entry matches; a configured version of 0 is a valid setting and is
    // returned above.
    return own;
}

bool Options::libraryAbsent(std::string_view library) const {
    for (const auto &name : nolib)
        if (name == library) return true;
    return false;
}

} // namespace host
