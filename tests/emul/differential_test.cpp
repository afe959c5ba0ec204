// Random instruction sequences on both backends from the same state: the same registers, CCR and
// scratch memory after each, or the same fault. VELLUM_CPU_SEQUENCES and VELLUM_CPU_SEED change
// how many and which (scripts/fuzz-cpu runs millions).
#include "cpu_runner.h"

#include <gtest/gtest.h>

#include <stdlib.h>

using namespace cputest;

#ifndef VELLUM_CPU_SEQUENCES_DEFAULT
#define VELLUM_CPU_SEQUENCES_DEFAULT 3000
#endif

namespace {

uint64_t fromEnvironment(const char *name, uint64_t fallback) {
    const char *text = getenv(name);
    return text && *text ? strtoull(text, nullptr, 0) : fallback;
}

} // namespace

TEST(Differential, RandomSequencesAgreeOnBothBackends) {
    const uint64_t seed = fromEnvironment("VELLUM_CPU_SEED", 68020);
    const uint64_t count = fromEnvironment("VELLUM_CPU_SEQUENCES", VELLUM_CPU_SEQUENCES_DEFAULT);
    Machines machines;
    const std::vector<Disagreement> found = runDifferential(machines, seed, 0, count);
    for (const Disagreement &d : found)
        ADD_FAILURE() << "sequence " << d.index << " of seed " << seed << ":\n" << d.what << d.listing;
}
