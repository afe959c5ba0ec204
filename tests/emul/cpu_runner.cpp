#include "cpu_runner.h"

#include "host/emul/gate/emulator_choice.h"
#include "host/emul/gate/fault.h"
#include "host/exec/arena.h"
#include "support/iff_read.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

namespace cputest {
namespace {

constexpr uint32_t kBlockSize = 0x40000;
constexpr unsigned kSecondsPerRun = 10; // a run that takes longer hangs

uint8_t *at(uint32_t address) { return static_cast<uint8_t *>(host::arena::pointer(address)); }

// ---- the parts of a fault report

struct Report {
    std::string what; // the first line without " at PC ..."
    uint32_t pc = 0;
    std::string registers; // the D and A lines
    unsigned sr = 0;
    // Stays false when the text holds no complete first line of a report, which callers must check
    // before they trust the other fields.
    bool parsed = false;
};

// Cuts a report apart by fixed texts. From "68k fault: division by zero at PC 0x00012345" the 11
// characters of the prefix are dropped, "division by zero" becomes the fault, and the number is
// read from 7 characters into " at PC 0x", that is from its 0x.
Report parseReport(const std::string &text) {
    Report r;
    const size_t start = text.find("68k fault: ");
    if (start == std::string::npos) return r;
    std::istringstream in(text.substr(start));
    std::string line;
    std::getline(in, line);
    const size_t pcAt = line.rfind(" at PC 0x");
    if (pcAt == std::string::npos) return r;
    r.what = line.substr(11, pcAt - 11);
    r.pc = uint32_t(strtoul(line.c_str() + pcAt + 7, nullptr, 16));
    while (std::getline(in, line)) {
        if (line.find("D0=") != std::string::npos || line.find("A0=") != std::string::npos) r.registers += line + "\n";
        const size_t sr = line.find("SR=");
        if (sr != std::string::npos) r.sr = unsigned(strtoul(line.c_str() + sr + 3, nullptr, 16));
    }
    r.parsed = true;
    return r;
}

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

// ---- the child's messages to the parent: one line each, a disagreement with its text after it

void say(int fd, const std::string &line) {
    const char *p = line.data();
    size_t left = line.size();
    while (left) {
        ssize_t n = write(fd, p, left);
        if (n <= 0) _exit(99);
        p += n, left -= size_t(n);
    }
}

// Reads until end of file, which arrives when every copy of the writing end is closed. A read
// interrupted by a signal is tried again.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, size_t(n));
    return text;
}

} // namespace

Machines::Machines() {
    host::arena::map();
    void *block = host::arena::alloc(kBlockSize, 0x10000);
    if (!block) abort();
    layout_.block = host::arena::address(block);
    interpreter_ = host::makeEmulator(host::Options::Cpu::Interpreter);
}

Outcome Machines::run(Backend backend, const Sequence &s) {
    if (backend == Backend::kInterpreter) return run(*interpreter_, s);
    const std::unique_ptr<host::Emulator68k> unicorn = host::makeEmulator(host::Options::Cpu::Unicorn);
    return run(*unicorn, s);
}

Machines::~Machines() { host::arena::free(host::arena::pointer(layout_.block)); }

Outcome Machines::run(host::Emulator68k &cpu, const Sequence &s) {
    // Every run starts from the same block, whatever earlier runs in this process wrote around
    // the scratch block (words of any value may write anywhere near it).
    memset(at(layout_.block), 0x5A, kBlockSize);
    memcpy(at(layout_.scratch()), s.scratch.data(), s.scratch.size());
    uint8_t *code = at(layout_.code());
    for (size_t i = 0; i < s.code.size(); ++i)
        code[2 * i] = uint8_t(s.code[i] >> 8), code[2 * i + 1] = uint8_t(s.code[i]);
    cpu.forgetCode(layout_.code(), Layout::kCodeSize);
    memset(at(layout_.results()), 0xEE, 16);
    EmulatorRegisters regs;
    memcpy(regs.R, s.regs, sizeof regs.R);
    host::EmulatorRequest request{layout_.code(), 0, nullptr, 0};
    if (const host::EmulatorOutcome run = cpu.run(request, regs); !run.returned()) {
        host::reportFault(*run.fault); // this runs in a child: its exit code says "a fault"
        _exit(host::kFaultExitCode);
    }
    Outcome o;
    memcpy(o.regs, regs.R, sizeof o.regs);
    o.regs[15] = be32(at(layout_.exitSpSlot()));
    o.ccr = be16(at(layout_.ccrSlot()));
    o.scratch.assign(at(layout_.scratch()), at(layout_.scratch()) + Layout::kScratchSize);
    return o;
}

// An empty string means agreement. All differing registers are listed, but for scratch memory just
// the first differing byte, since one wrong store can change many.
std::string compareOutcomes(const Outcome &a, const Outcome &b) {
    std::string differences;
    for (int i = 0; i < 16; ++i)
        if (a.regs[i] != b.regs[i])
            differences += std::string(i < 8 ? "D" : "A") + char('0' + i % 8) + ": interpreter " + hex(a.regs[i]) +
                           ", unicorn " + hex(b.regs[i]) + "\n";
    if (a.ccr != b.ccr) differences += "CCR: interpreter " + hex(a.ccr) + ", unicorn " + hex(b.ccr) + "\n";
    for (size_t i = 0; i < a.scratch.size() && i < b.scratch.size(); ++i)
        if (a.scratch[i] != b.scratch[i]) {
            char line[96];
            snprintf(line, sizeof line, "scratch +0x%zx: interpreter 0x%02x, unicorn 0x%02x\n", i, a.scratch[i],
                     b.scratch[i]);
            differences += line;
            break;
        }
    return differences;
}

// The first report must be the interpreter's and the second Unicorn's: the allowances below are
// one-sided. An empty string again means agreement, and text that cannot be parsed counts as a
// difference.
std::string compareReports(const std::string &a, const std::string &b) {
    const Report x = parseReport(a), y = parseReport(b);
    if (!x.parsed || !y.parsed) return "not two fault reports:\n" + a + "---\n" + b;
    const bool access = x.what.find("outside the arena") != std::string::npos;
    const bool check = x.what == "CHK out of bounds";
    const bool trap = check || x.what == "division by zero";
    const unsigned srMask = 0xFF00; // Unicorn 2.0.1 reads SR without the condition codes
    std::string differences;
    // Unicorn takes an addressing mode that does not exist for an address error
    // and an access outside the arena is the same fault at the same address, whatever its size
    // (or within the same long: Unicorn reads a bit field by aligned longs)
    auto sameAccess = [](const std::string &a, const std::string &b) {
        const size_t atA = a.find(" bytes at 0x"), atB = b.find(" bytes at 0x");
        // The first word of both descriptions has to match as well as the address.
        if (atA == std::string::npos || atB == std::string::npos ||
            a.substr(0, a.find(' ')) != b.substr(0, b.find(' ')))
            return false;
        const long long x = strtoll(a.c_str() + atA + 10, nullptr, 16), y = strtoll(b.c_str() + atB + 10, nullptr, 16);
        // The distance is signed and tested both ways: 0x5000 and 0x5003 count as the same access,
        // 0x5000 and 0x5004 do not.
        return x - y < 4 && y - x < 4;
    };
    const bool sameFault = x.what == y.what || (x.what == "illegal instruction" && y.what == "address error") ||
                           (access && sameAccess(x.what, y.what));
    if (!sameFault) differences += "fault: interpreter '" + x.what + "', unicorn '" + y.what + "'\n";
    // Unicorn reports the PC after CHK, and for an access fault an earlier PC of the same block
    if ((!sameFault || (!check && !access)) && x.pc != y.pc)
        differences += "PC: interpreter " + hex(x.pc) + ", unicorn " + hex(y.pc) + "\n";
    // Unicorn leaves (An)+ and -(An) unstepped when CHK or a division traps: data registers only
    const std::string xs = trap ? x.registers.substr(0, x.registers.find('\n')) : x.registers;
    const std::string ys = trap ? y.registers.substr(0, y.registers.find('\n')) : y.registers;
    // For an access fault neither registers nor SR are compared, since Unicorn may report a state
    // from earlier in the block.
    if (!access && xs != ys) differences += "registers:\n interpreter\n" + x.registers + " unicorn\n" + y.registers;
    if (!access && (x.sr & srMask) != (y.sr & srMask))
        differences += "SR: interpreter " + hex(x.sr) + ", unicorn " + hex(y.sr) + "\n";
    return differences;
}

// Runs the body in a forked copy of the process, so that a fault, signal or exit in it leaves the
// parent alone. Messages come back through a pipe and stderr through a temporary file, so the
// parent has one pipe to drain. Memory the body changes in ordinary variables is lost with the
// child.
ChildResult runInChild(const std::function<void(int out)> &body) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) abort();
    FILE *err = tmpfile();
    // Text still buffered at the fork would be copied into the child and printed a second time by
    // the child's own flush.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fileno(err), 2);
        body(fds[1]);
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    // Without this the parent would hold a writing end itself and wait for an end of file that
    // cannot come.
    close(fds[1]);
    // The pipe is emptied before waitpid: a child with more output than the pipe holds would block
    // in write and not exit.
    result.out = readAll(fds[0]);
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    // The child's descriptor shares its file position with this one, which therefore stands at the
    // end of what the child wrote.
    rewind(err);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, err)) > 0) result.err.append(buffer, n);
    fclose(err);
    return result;
}

namespace {

// Unicorn runs many words that are no instruction (an addressing mode an instruction does not
// have, ...); which words are instructions has a test of its own against the cross toolchain's
// table, so random words the interpreter refuses are not compared.
bool refusedWords(const Sequence &s, const std::string &interpreterReport) {
    return s.randomWords && parseReport(interpreterReport).what == "illegal instruction";
}

} // namespace

std::string verdictAlone(Machines &m, const Sequence &s) {
    const Isolated a = runIsolated(m, Backend::kInterpreter, s);
    if (!a.completed && refusedWords(s, a.report)) return "";
    const Isolated b = runIsolated(m, Backend::kUnicorn, s);
    if (a.completed && b.completed) return compareOutcomes(a.outcome, b.outcome);
    if (!a.completed && !b.completed) return compareReports(a.report, b.report);
    return a.completed ? "Unicorn faults, the interpreter does not:\n" + b.report
                       : "the interpreter faults, Unicorn does not:\n" + a.report;
}

std::vector<Disagreement> runDifferential(Machines &m, uint64_t seed, uint64_t first, uint64_t count) {
    std::vector<Disagreement> found;
    const uint64_t end = first + count;
    auto sequence = [&](uint64_t i) { return generateSequence(m.layout(), seed, i); };
    auto disagree = [&](uint64_t i, const std::string &what) { found.push_back({i, what, sequence(i).listing}); };
    // What the long run finds is judged again on runs alone: a sequence may store anywhere in the
    // arena (random words reach any address), outside the block that each run starts from, and
    // the next run, on the other backend or of the next sequence, would read what it left.
    auto confirm = [&](uint64_t i) {
        const std::string d = verdictAlone(m, sequence(i));
        if (!d.empty()) disagree(i, d);
    };
    uint64_t next = first;
    while (next < end) {
        const ChildResult run = runInChild([&](int out) {
            for (uint64_t i = next; i < end; ++i) {
                const Sequence s = sequence(i);
                say(out, "I " + std::to_string(i) + "\n");
                alarm(kSecondsPerRun);
                const Outcome a = m.run(Backend::kInterpreter, s);
                say(out, "U " + std::to_string(i) + "\n");
                alarm(kSecondsPerRun);
                const Outcome b = m.run(Backend::kUnicorn, s);
                alarm(0);
                const std::string d = compareOutcomes(a, b);
                if (!d.empty()) say(out, "D " + std::to_string(i) + " " + std::to_string(d.size()) + "\n" + d);
            }
        });
        const std::string &messages = run.out, &errText = run.err;
        const int status = run.status;

        char lastBackend = 0;
        uint64_t last = next;
        for (size_t pos = 0; pos < messages.size();) {
            const size_t eol = messages.find('\n', pos);
            if (eol == std::string::npos) break;
            const std::string line = messages.substr(pos, eol - pos);
            pos = eol + 1;
            const char kind = line[0];
            const uint64_t i = strtoull(line.c_str() + 2, nullptr, 10);
            if (kind == 'D') {
                const size_t length = strtoull(line.c_str() + line.find(' ', 2) + 1, nullptr, 10);
                confirm(i);
                pos += length;
            } else {
                lastBackend = kind;
                last = i;
            }
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
            disagree(last, std::string(lastBackend == 'I' ? "the interpreter" : "Unicorn") + " hangs");
        } else if (WIFEXITED(status) && WEXITSTATUS(status) == host::emul::kFaultExitCode) {
            if (!(lastBackend == 'I' && refusedWords(sequence(last), errText))) confirm(last);
        } else {
            disagree(last, std::string(lastBackend == 'I' ? "the interpreter" : "Unicorn") +
                               " ended the process: status " + std::to_string(status) + "\n" + errText);
        }
        next = last + 1;
    }
    return found;
}

Isolated runIsolated(Machines &m, Backend backend, const Sequence &sequence) {
    const ChildResult child = runInChild([&](int out) {
        alarm(kSecondsPerRun);
        const Outcome o = m.run(backend, sequence);
        std::string bytes(reinterpret_cast<const char *>(o.regs), sizeof o.regs);
        bytes.append(reinterpret_cast<const char *>(&o.ccr), sizeof o.ccr);
        bytes.append(o.scratch.begin(), o.scratch.end());
        say(out, bytes);
    });
    const std::string &bytes = child.out;
    Isolated result;
    result.report = child.err;
    if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0 &&
        bytes.size() == sizeof result.outcome.regs + sizeof result.outcome.ccr + Layout::kScratchSize) {
        result.completed = true;
        memcpy(result.outcome.regs, bytes.data(), sizeof result.outcome.regs);
        memcpy(&result.outcome.ccr, bytes.data() + sizeof result.outcome.regs, sizeof result.outcome.ccr);
        result.outcome.scratch.assign(bytes.begin() + sizeof result.outcome.regs + sizeof result.outcome.ccr,
                                      bytes.end());
    } else if (WIFSIGNALED(child.status)) {
        result.report += "(ended by signal " + std::to_string(WTERMSIG(child.status)) + ")";
    }
    return result;
}

} // namespace cputest
