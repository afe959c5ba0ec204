// The 68k backend that a test run exercises: VELLUM_TEST_CPU=interpreter or unicorn; unset, the
// platform's default. ctest runs the whole-path and program tests once for each.
#ifndef TESTS_SUPPORT_TESTED_CPU_H
#define TESTS_SUPPORT_TESTED_CPU_H

#include "host/exec/options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

inline host::Options::Cpu testedCpu() {
    const char *name = getenv("VELLUM_TEST_CPU");
    if (!name || !*name) return host::Options{}.cpu;
    if (!strcmp(name, "unicorn")) return host::Options::Cpu::Unicorn;
    if (!strcmp(name, "interpreter")) return host::Options::Cpu::Interpreter;
    fprintf(stderr, "VELLUM_TEST_CPU: '%s' is neither interpreter nor unicorn\n", name);
    abort();
}

// The AMIHOST_OPTIONS setting that picks it for a program.
inline const char *testedCpuOption() {
    return testedCpu() == host::Options::Cpu::Unicorn ? "cpu=unicorn" : "cpu=interpreter";
}

// Both backends, for tests that take the backend as their parameter.
inline const char *cpuName(host::Options::Cpu cpu) {
    return cpu == host::Options::Cpu::Unicorn ? "unicorn" : "interpreter";
}
inline auto bothCpus() { return ::testing::Values(host::Options::Cpu::Interpreter, host::Options::Cpu::Unicorn); }
inline std::string cpuParamName(const ::testing::TestParamInfo<host::Options::Cpu> &info) {
    return cpuName(info.param);
}

namespace host {
inline void PrintTo(Options::Cpu cpu, std::ostream *out) { *out << cpuName(cpu); }
} // namespace host

#endif
