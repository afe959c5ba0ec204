// Reading the platform's trace of a program run: one call a line, in call order.
//
// Each line is the operation's name, its arguments, then "->" and the result. EmulateTags lines
// are turned into the legacy operation they run (found from the entry offset in the request),
// with the registers the request loads.
#ifndef TESTS_PROGRAMS_TRACE_READER_H
#define TESTS_PROGRAMS_TRACE_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TraceCall {
    std::string op;                       // "OpenScreen", "WaitTOF", "VELL_DecodePic", ...
    std::vector<std::string> args;        // the words between the name and "->"
    std::string result;                   // the word after "->"; empty when the line has none
    std::vector<std::string> tail;        // words after the result ("bitmap", "0x...", ...)
    std::map<std::string, uint32_t> regs; // legacy operations: "A0", "D0", ... as the request loads them
    std::string line;                     // the whole line, for messages

    bool hasResult() const { return !result.empty(); }
    uint64_t resultValue() const;
    uint64_t argValue(size_t i) const;
    // The value that follows `key` among the words after the result (OpenScreen's "bitmap").
    uint64_t tailValue(const std::string &key) const;
    uint32_t reg(const std::string &name) const; // fails the test when the request lacks it
};

// A number as the trace writes it: hex with 0x, else decimal.
uint64_t traceNumber(const std::string &word);

std::vector<TraceCall> parseTrace(const std::string &text);

// What the program acquired and released, in order, with addresses replaced by names:
//   "open graphics.library" / "open graphics.library failed" / "close graphics.library"
//   "get intuition.library" / "get vellum.library failed" / "drop intuition.library"
//   "open file" / "open file failed" / "close file"   (VELL_OpenIFF / VELL_CloseIFF)
//   "open screen 1" / "open screen failed" / "close screen 2"
// The module's own opening of the legacy library (version 0) is the module's, not the program's,
// and is left out. A release of something the program does not hold shows as "close unknown 0x..".
std::vector<std::string> resourceLedger(const std::vector<TraceCall> &calls);

// The calls whose operation is one of `ops`, by name, in order.
std::vector<std::string> callNames(const std::vector<TraceCall> &calls, const std::vector<std::string> &ops);
std::vector<const TraceCall *> callsOf(const std::vector<TraceCall> &calls, const std::string &op);

#endif
