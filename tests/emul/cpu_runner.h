// Running instruction sequences on both 68k backends and comparing what they leave.
//
// A fault ends the process that runs it (that is the platform's rule), so sequences run in a
// child process, many to a child, and the next child goes on after one that faults. What a long
// run finds (a difference, a fault) is judged on the two backends run alone, each in a child of
// its own, so that a sequence gets the same verdict alone and inside a long run.
#ifndef TESTS_EMUL_CPU_RUNNER_H
#define TESTS_EMUL_CPU_RUNNER_H

#include "host/exec/emulator.h"
#include "m68k_sequences.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cputest {

// What a sequence left: registers, CCR and the scratch block (a fault leaves its report).
struct Outcome {
    uint32_t regs[16] = {};
    uint16_t ccr = 0;
    std::vector<uint8_t> scratch;
};

enum class Backend { kInterpreter, kUnicorn };

// The frame's arena block and the interpreter, made once and shared by the children.
class Machines {
  public:
    Machines();
    ~Machines();
    const Layout &layout() const { return layout_; }

    // Runs the sequence in this process: a fault ends it. Unicorn keeps state from one run to
    // the next that no register shows (its pending flags, its translated code), so each run on
    // it gets an engine of its own: a sequence gives the same verdict alone and in a long run.
    Outcome run(Backend backend, const Sequence &sequence);

  private:
    Outcome run(host::Emulator68k &cpu, const Sequence &sequence);

    Layout layout_;
    std::unique_ptr<host::Emulator68k> interpreter_;
};

// "" when the outcomes agree, else what differs.
std::string compareOutcomes(const Outcome &interpreter, const Outcome &unicorn);

// "" when two fault reports say the same, else what differs. Not compared: the registers after an
// access outside the arena (the 68020 stacks its internal state to finish the instruction later,
// so they are the implementation's); the PC of CHK (Unicorn reports the next instruction's); the
// condition codes in SR (Unicorn 2.0.1 reads SR without them).
std::string compareReports(const std::string &interpreter, const std::string &unicorn);

struct Disagreement {
    uint64_t index;
    std::string what;
    std::string listing;
};

// Sequences `first` to `first + count - 1` of the run `seed`, each on both backends.
std::vector<Disagreement> runDifferential(Machines &machines, uint64_t seed, uint64_t first, uint64_t count);

// One run in a child process: what it left, or its fault report.
struct Isolated {
    bool completed = false;
    Outcome outcome;
    std::string report; // standard error: the fault report when it did not complete
};
Isolated runIsolated(Machines &machines, Backend backend, const Sequence &sequence);

// "" when the two backends, each run alone in a child of its own, agree on the sequence (both
// complete and leave the same, or both fault alike), else what differs.
std::string verdictAlone(Machines &machines, const Sequence &sequence);

// Runs `body` in a child process with standard error to a file; the child's exit status and what
// it wrote there.
// `body` run in a forked child: its exit status, what it wrote to `out` (read while it runs, so
// that it never waits on a full pipe) and its standard error.
struct ChildResult {
    int status = 0; // as waitpid gives it
    std::string out, err;
};
ChildResult runInChild(const std::function<void(int out)> &body);
inline ChildResult runInChild(const std::function<void()> &body) {
    return runInChild([&](int) { body(); });
}

} // namespace cputest

#endif
