/*
 * Turns the text of a trace into one record a line and answers the tests' questions about those
 * records. Parsing splits a line at its arrow, then rewrites an emulation request as the legacy
 * operation it enters, so that everything after it can treat native and legacy calls alike by
 * name. Numbers stay as words until an accessor converts them, and a word that is no number makes
 * the conversion throw. The ledger replays the calls in order and remembers which address holds
 * what, while the two filters pick calls by name and keep the trace's order.
 */
#include "programs/trace_reader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr uint32_t kEntryOffsetTag = 0x80000015;
constexpr uint32_t kD0Tag = 0x80000001; // D0..D7, then A0..A7

// The legacy library's entry offsets and the operations entered there.
const std::map<int32_t, std::string> kOperations = {
#define VELL_OP(slot, name, offset, result, ...) {offset, "VELL_" #name},
#include <libraries/vellum_ops.def>
#undef VELL_OP
};

// Expects one of the sixteen register tags: 0x80000001 gives n = 0 and "D0", 0x80000009 gives n =
// 8 and "A0", 0x80000010 gives n = 15 and "A7".
std::string registerName(uint32_t tag) {
    uint32_t n = tag - kD0Tag;
    return std::string(1, n < 8 ? 'D' : 'A') + char('0' + n % 8);
}

std::string hexText(uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// The length check keeps a lone quote from counting as both ends. parseTrace splits at blanks, so
// a quoted name with a space in it arrives in pieces and keeps its quotes.
std::string unquoted(const std::string &word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
    return word;
}

// EmulateTags <start> [tag value ... 0x0] -> result
void decodeRequest(TraceCall &call) {
    std::vector<uint32_t> words;
    // Starts at 1 to pass over the start argument. The brackets may touch a number or stand alone;
    // a bracket by itself becomes empty and is dropped, which keeps tags and values paired.
    for (size_t i = 1; i < call.args.size(); ++i) {
        std::string word = call.args[i];
        if (!word.empty() && word.front() == '[') word.erase(0, 1);
        if (!word.empty() && word.back() == ']') word.pop_back();
        if (!word.empty()) words.push_back(uint32_t(traceNumber(word)));
    }
    // The closing 0x0 has no partner, so the loop ends before it. Tags that are neither the offset
    // nor a register are passed over, and a request without an offset keeps the name EmulateTags.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        if (words[i] == kEntryOffsetTag) {
            // Offsets are signed: 0xFFFFFFE2 is read as -30, and if the table lacks it the call is
            // named "VELL_offset-30".
            int32_t offset = int32_t(words[i + 1]);
            auto found = kOperations.find(offset);
            call.op = found != kOperations.end() ? found->second : "VELL_offset" + std::to_string(offset);
        } else if (words[i] >= kD0Tag && words[i] < kD0Tag + 16) {
            call.regs[registerName(words[i])] = words[i + 1];
        }
    }
}

} // namespace

// The base is given outright, so a leading zero does not mean octal: "010" is ten.
uint64_t traceNumber(const std::string &word) { return std::stoull(word, nullptr, word.rfind("0x", 0) == 0 ? 16 : 10); }

// Throws when the line had no result, so ask hasResult first where that can happen.
uint64_t TraceCall::resultValue() const { return traceNumber(result); }
// A missing argument reads as 0 without failing the test, unlike a missing key in tailValue or a
// missing register in reg.
uint64_t TraceCall::argValue(size_t i) const { return i < args.size() ? traceNumber(args[i]) : 0; }

uint64_t TraceCall::tailValue(const std::string &key) const {
    for (size_t i = 0; i + 1 < tail.size(); ++i)
        if (tail[i] == key) return traceNumber(tail[i + 1]);
    ADD_FAILURE() << "no '" << key << "' in: " << line;
    return 0;
}

uint32_t TraceCall::reg(const std::string &name) const {
    auto found = regs.find(name);
    if (found == regs.end()) {
        ADD_FAILURE() << "no " << name << " in: " << line;
        return 0;
    }
    return found->second;
}

std::vector<TraceCall> parseTrace(const std::string &text) {
    std::vector<TraceCall> calls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        TraceCall call;
        call.line = line;
        std::istringstream words(line);
        words >> call.op;
        std::string word;
        bool afterArrow = false;
        while (words >> word) {
            // Only the first arrow divides the line; a later one is kept as an ordinary word.
            if (word == "->" && !afterArrow) afterArrow = true;
            else if (!afterArrow) call.args.push_back(word);
            else if (call.result.empty()) call.result = word;
            else call.tail.push_back(word);
        }
        // Has to wait until the whole line is read, since the request is spread over several words
        // of args.
        if (call.op == "EmulateTags") decodeRequest(call);
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<std::string> resourceLedger(const std::vector<TraceCall> &calls) {
    std::vector<std::string> ledger;
    // One map for each kind of resource, keyed by address, so that equal addresses of different
    // kinds do not mix. What is still held at the end gets no line: a leak shows as a missing
    // release.
    std::map<uint64_t, std::string> libraries, interfaces, screens, images;
    int screenCount = 0;
    // A release: the name of what was held there, which is then held no longer.
    auto release = [](std::map<uint64_t, std::string> &held, uint64_t address) {
        auto found = held.find(address);
        if (found != held.end()) {
            // Copied before the erase, which destroys the stored name. With the entry gone, a
            // second release of the same address comes out as unknown.
            std::string name = found->second;
            held.erase(found);
            return name;
        }
        return "unknown " + hexText(address);
    };
    // An acquisition: what now holds `result`, or that it failed.
    auto acquire = [&ledger](std::map<uint64_t, std::string> &held, const std::string &verb, const std::string &name,
                             uint64_t result) {
        if (result == 0) {
            ledger.push_back(verb + " " + name + " failed");
            return false;
        }
        held[result] = name;
        ledger.push_back(verb + " " + name);
        return true;
    };
    for (const TraceCall &call : calls) {
        if (call.op == "OpenLibrary") {
            std::string name = unquoted(call.args.at(0));
            if (name == "vellum.library" && call.argValue(1) == 0) continue; // the module's own
            acquire(libraries, "open", name, call.resultValue());
        } else if (call.op == "CloseLibrary") {
            ledger.push_back("close " + release(libraries, call.argValue(0)));
        } else if (call.op == "GetInterface") {
            // An interface is named after the library it came from, which must still be open at
            // this point to be found.
            auto held = libraries.find(call.argValue(0));
            acquire(interfaces, "get", held != libraries.end() ? held->second : "unknown library", call.resultValue());
        } else if (call.op == "DropInterface") {
            ledger.push_back("drop " + release(interfaces, call.argValue(0)));
        } else if (call.op == "VELL_OpenIFF") {
            acquire(images, "open", "file", call.resultValue());
        } else if (call.op == "VELL_CloseIFF") {
            // A legacy call passes its handle in A1 rather than among the arguments.
            ledger.push_back("close " + release(images, call.reg("A1")));
        } else if (call.op == "OpenScreen") {
            // Only screens that opened are counted, and numbers are not reused: after a failure
            // the next is still "screen 1", and one opened after that is closed is "screen 2".
            std::string name = call.resultValue() ? "screen " + std::to_string(screenCount + 1) : "screen";
            if (acquire(screens, "open", name, call.resultValue())) ++screenCount;
        } else if (call.op == "CloseScreen") {
            ledger.push_back("close " + release(screens, call.argValue(0)));
        }
    }
    return ledger;
}

std::vector<std::string> callNames(const std::vector<TraceCall> &calls, const std::vector<std::string> &ops) {
    std::vector<std::string> names;
    // The calls are the outer loop, so the names follow the trace whatever the order of ops.
    for (const TraceCall &call : calls)
        for (const std::string &op : ops)
            if (call.op == op) names.push_back(op);
    return names;
}

// The pointers lead into the caller's vector, which must outlive them unchanged; do not pass a
// temporary.
std::vector<const TraceCall *> callsOf(const std::vector<TraceCall> &calls, const std::string &op) {
    std::vector<const TraceCall *> found;
    for (const TraceCall &call : calls)
        if (call.op == op) found.push_back(&call);
    return found;
}
