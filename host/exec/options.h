// AMIHOST_OPTIONS: the hosted platform's settings, key=value pairs separated by ':'.
#ifndef HOST_EXEC_OPTIONS_H
#define HOST_EXEC_OPTIONS_H

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

struct Options {
    enum class Display { Auto, Window, Headless };
    enum class Cpu { Interpreter, Unicorn }; // the 68k backend
    Display display = Display::Window;       // Auto: a window when one can be had, else headless
    std::string capture;                     // folder for front-NNNN.png and display-NNNN.png; empty: none
    bool captureDisplay = true;              // capture_display=off: front-NNNN.png only
    bool buttonDown = false;                 // headless: left button held from the start
    long buttonAfter = -1;                   // headless: up for the first N reads of CIA-A, then down; -1: unset
    bool breakOnWait = false;                // headless: Ctrl-C sent when the program first waits for it
    std::string trace;                       // file for the trace; empty: none
    std::vector<std::pair<std::string, unsigned>> fail;       // Op@K: the K-th call of Op fails
    std::vector<std::string> nolib;                           // libraries that are absent
    std::vector<std::pair<std::string, unsigned>> libversion; // name@V: that library reports V
    std::string libs;           // folder of 68k libraries and interface modules; empty: default
    unsigned columns = 640;     // GfxBase->NormalDisplayColumns
    unsigned rows = 256;        // GfxBase->NormalDisplayRows
    int viewDx = 129;           // GfxBase->ActiView->DxOffset
    Cpu cpu = Cpu::Interpreter; // which 68k backend runs the 68k libraries

    // The version a library reports: `libversion` where given, else its own.
    unsigned reportedVersion(std::string_view library, unsigned own) const;
    bool libraryAbsent(std::string_view library) const;
};

// Parses the text of AMIHOST_OPTIONS. False, with one line of explanation, for an unknown key or
// a bad value.
bool parseOptions(std::string_view text, Options &out, std::string &error);

// `fail` at work for one part of a machine (its exec, its display hardware): counts the calls of
// each operation from zero and says which of them must fail.
class FailureInjection {
  public:
    using Plan = std::vector<std::pair<std::string, unsigned>>; // Options::fail
    explicit FailureInjection(Plan plan = {}) : plan_(std::move(plan)) {}

    // Counts one call of the operation; true when this is a call that the plan says must fail.
    bool failsNow(std::string_view operation);

  private:
    Plan plan_;
    std::mutex mutex_;
    std::map<std::string, unsigned, std::less<>> counts_;
};

} // namespace host

#endif
