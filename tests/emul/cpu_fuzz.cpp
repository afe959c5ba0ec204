// The differential test at length: cpu_fuzz [--seed S] [--first N] [--count N] [--seconds T]
// runs sequences on both backends until the count or the time is reached and prints every
// disagreement; cpu_fuzz --show N [--seed S] prints sequence N: its code as the cross toolchain's
// disassembler reads it, the registers on entry, and what each backend left (--cut K: only its
// first K instructions).
#include "cpu_runner.h"

#include "host/emul/gate/low_memory.h"
#include "support/file_io.h"
#include "support/iff_read.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

using namespace cputest;

namespace {

// Writes the code words big-endian, the 68k's byte order, so 0x4E71 goes out as 4E 71, and
// disassembles the raw file at the address the sequence runs from, so that PC-relative targets
// read as real addresses.
void disassemble(const Sequence &s, uint32_t address) {
    ScratchDir dir;
    Bytes bytes;
    for (uint16_t w : s.code) bytes.insert(bytes.end(), {uint8_t(w >> 8), uint8_t(w)});
    const std::string path = dir.write("code.bin", bytes);
    char command[512];
    snprintf(command, sizeof command,
             "m68k-linux-gnu-objdump -D -b binary -m m68k:68020 --adjust-vma=0x%x %s | tail -n +8", address,
             path.c_str());
    if (system(command) != 0) fputs(s.listing.c_str(), stdout);
}

void print(const char *who, const Outcome &o, const Sequence &s, uint32_t scratch) {
    printf("%s:\n ", who);
    for (int i = 0; i < 16; ++i) printf(" %c%d=%08x%s", i < 8 ? 'D' : 'A', i % 8, o.regs[i], i == 7 ? "\n " : "");
    printf("\n  CCR=%02x\n  changed:", o.ccr);
    for (size_t i = 0; i < o.scratch.size(); ++i)
        if (o.scratch[i] != s.scratch[i]) printf(" %08zx:%02x>%02x", scratch + i, s.scratch[i], o.scratch[i]);
    printf("\n");
}

// A third opinion for a disagreement: the sequence as a Linux m68k program under qemu-m68k (a
// newer QEMU than the Unicorn release), with the frame at the same addresses.
void runUnderQemu(const Sequence &s, const Layout &layout, const Sequence &original) {
    ScratchDir scratch;
    const std::string &base = scratch.path();
    const char *dir = base.c_str();
    FILE *out = fopen((base + "/seq.S").c_str(), "w");
    if (!out) return;
    // Code, scratch, results and sentinel each get a section of their own because the linker
    // places them one by one at the layout's addresses below.
    fprintf(out, "  .section .seq_code,\"ax\"\n");
    for (uint16_t w : s.code) fprintf(out, "  .short 0x%04x\n", w);
    fprintf(out, "  .section .seq_scratch,\"aw\"\n");
    for (size_t i = 0; i < s.scratch.size(); ++i) fprintf(out, "  .byte 0x%02x\n", s.scratch[i]);
    fprintf(out, "  .section .seq_results,\"aw\"\n  .space 16\n");
    // This stands at the sentinel address, where the sequence returns to. The registers are saved
    // first because the system calls need d0 to d3. Three writes (call 4) to stdout follow: 60
    // bytes for D0 to A6, the 16 bytes of results, then the scratch block. Call 1 exits with
    // status 0.
    fprintf(out,
            "  .section .seq_sentinel,\"ax\"\n  movem.l %%d0-%%d7/%%a0-%%a6,regs\n"
            "  moveq #4,%%d0\n  moveq #1,%%d1\n  move.l #regs,%%d2\n  moveq #60,%%d3\n  trap #0\n"
            "  moveq #4,%%d0\n  moveq #1,%%d1\n  move.l #0x%x,%%d2\n  moveq #16,%%d3\n  trap #0\n"
            "  moveq #4,%%d0\n  moveq #1,%%d1\n  move.l #0x%x,%%d2\n  move.l #%u,%%d3\n  trap #0\n"
            "  moveq #1,%%d0\n  moveq #0,%%d1\n  trap #0\n",
            layout.results(), layout.scratch(), Layout::kScratchSize);
    fprintf(out, "  .data\nregs: .space 64\ninit:");
    for (int i = 0; i < 16; ++i) fprintf(out, " .long 0x%08x\n", s.regs[i]);
    // All sixteen registers are loaded first, A7 included, so the sentinel is pushed on the
    // sequence's own stack and a return from the sequence pops it.
    fprintf(out,
            "  .text\n  .globl _start\n_start:\n  movem.l init,%%d0-%%d7/%%a0-%%a7\n"
            "  move.l #0x%x,-(%%sp)\n  jmp 0x%x\n",
            host::emul::kSentinel, layout.code());
    fclose(out);
    char command[2048];
    // The && keeps qemu from starting when the build fails. No output file exists then, and the
    // read below yields 0 bytes.
    snprintf(command, sizeof command,
             "m68k-linux-gnu-gcc -m68020 -nostdlib -static -o %s/seq %s/seq.S -Wl,--section-start=.seq_code=0x%x "
             "-Wl,--section-start=.seq_scratch=0x%x -Wl,--section-start=.seq_results=0x%x "
             "-Wl,--section-start=.seq_sentinel=0x%x && qemu-m68k -cpu m68020 %s/seq > %s/out",
             dir, dir, layout.code(), layout.scratch(), layout.results(), host::emul::kSentinel, dir, dir);
    const int status = system(command);
    FILE *in = fopen((base + "/out").c_str(), "rb");
    uint8_t buffer[60 + 16 + Layout::kScratchSize];
    const size_t n = in ? fread(buffer, 1, sizeof buffer, in) : 0;
    if (in) fclose(in);
    // Anything short of the full three writes means the build failed or the program ended early,
    // so the status is printed and no outcome is made from partial data.
    if (n != sizeof buffer) {
        printf("qemu-m68k: status %d, %zu bytes\n", status, n);
    } else {
        Outcome o;
        // The buffer keeps the order of the writes: fifteen big-endian longs from offset 0, the
        // CCR word at 60, A7 at 66 (six bytes into the results) and scratch from 76. A7 comes from
        // the results because the movem at the sentinel leaves it out.
        for (int i = 0; i < 15; ++i) o.regs[i] = be32(buffer + 4 * i);
        o.ccr = be16(buffer + 60);
        o.regs[15] = be32(buffer + 60 + 6);
        o.scratch.assign(buffer + 76, buffer + sizeof buffer);
        print("qemu-m68k", o, original, layout.scratch());
    }
}

} // namespace

// With --show, one sequence is printed and the exit status is 0 even if the backends differ.
// Otherwise the status is 1 when a disagreement was found and 0 when none was; an unknown option
// gives 2.
int main(int argc, char **argv) {
    // All ones means "not given": no sequence to show, and a count that leaves the time limit to
    // end the run.
    uint64_t seed = 68020, first = 0, count = ~0ull, show = ~0ull;
    int cut = -1;
    uint64_t peek = 0;
    double seconds = 1e9;
    for (int i = 1; i + 1 < argc; i += 2) {
        // Base 0 accepts decimal and 0x values alike. --seconds parses its text again as a double,
        // so fractions work.
        const uint64_t v = strtoull(argv[i + 1], nullptr, 0);
        if (!strcmp(argv[i], "--seed")) seed = v;
        else if (!strcmp(argv[i], "--first")) first = v;
        else if (!strcmp(argv[i], "--count")) count = v;
        else if (!strcmp(argv[i], "--seconds")) seconds = strtod(argv[i + 1], nullptr);
        else if (!strcmp(argv[i], "--show")) show = v;
        else if (!strcmp(argv[i], "--cut")) cut = int(v);
        else if (!strcmp(argv[i], "--peek")) peek = v;
        else return fprintf(stderr, "cpu_fuzz: unknown option %s\n", argv[i]), 2;
    }
    Machines machines;
    if (show != ~0ull) {
        const Sequence s = generateSequence(machines.layout(), seed, show, cut);
        disassemble(s, machines.layout().code());
        printf("entry:\n ");
        for (int i = 0; i < 16; ++i) printf(" %c%d=%08x%s", i < 8 ? 'D' : 'A', i % 8, s.regs[i], i == 7 ? "\n " : "");
        printf("\n  scratch at 0x%08x\n", machines.layout().scratch());
        // Shows eight bytes of the scratch block as they are on entry: a peek at scratch + 0x10
        // prints s.scratch[0x10] to s.scratch[0x17].
        if (peek >= machines.layout().scratch() && peek + 8 <= machines.layout().scratch() + Layout::kScratchSize) {
            printf("  at 0x%08llx:", (unsigned long long)peek);
            for (int i = 0; i < 8; ++i) printf(" %02x", s.scratch[peek - machines.layout().scratch() + i]);
            printf("\n");
        }
        const uint32_t scratch = machines.layout().scratch();
        // A fault ends the process that runs the sequence, so each backend gets a child and the
        // second is still shown when the first faults. The child prints its outcome straight to
        // stdout; its fault report comes back in err.
        const ChildResult a = runInChild(
            [&] { print("interpreter", machines.run(Backend::kInterpreter, s), s, scratch); });
        fputs(a.err.c_str(), stdout);
        const ChildResult b = runInChild([&] { print("unicorn", machines.run(Backend::kUnicorn, s), s, scratch); });
        fputs(b.err.c_str(), stdout);
        runUnderQemu(s, machines.layout(), s);
        return 0;
    }
    const time_t start = time(nullptr);
    uint64_t done = 0, disagreements = 0;
    const uint64_t batch = 20000;
    // The clock is read only between batches, so a run can pass --seconds by the length of one
    // batch.
    while (done < count && difftime(time(nullptr), start) < seconds) {
        // Comparing what is left, not done + batch, cannot overflow with a count of all ones. A
        // count of 50000 gives batches of 20000, 20000 and 10000.
        const uint64_t n = count - done < batch ? count - done : batch;
        // Starting at first + done makes d.index the sequence's absolute number, which --show
        // takes together with the same seed.
        for (const Disagreement &d : runDifferential(machines, seed, first + done, n)) {
            ++disagreements;
            printf("sequence %llu of seed %llu:\n%s%s\n", (unsigned long long)d.index, (unsigned long long)seed,
                   d.what.c_str(), d.listing.c_str());
        }
        done += n;
        // Progress goes to stderr, which leaves only the disagreements on stdout.
        fprintf(stderr, "cpu_fuzz: %llu sequences, %llu disagreements\n", (unsigned long long)done,
                (unsigned long long)disagreements);
    }
    return disagreements ? 1 : 0;
}
