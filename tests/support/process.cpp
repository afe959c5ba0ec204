/*
 * Runs a program through Child and collects the result only after it has ended; its input is
 * closed before the wait, so a program that reads it need not hang.
 */
#include "support/process.h"

#include "support/child.h"

#include <gtest/gtest.h>

ProcessResult runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &environment) {
    Child child(argv, environment);
    child.closeInput();
    ProcessResult result;
    result.exitCode = child.wait();
    result.out = child.out();
    result.err = child.err();
    return result;
}

std::string outputOf(const std::vector<std::string> &argv) {
    ProcessResult result = runProcess(argv);
    // Non-fatal: the output is returned even after a failure.
    EXPECT_EQ(result.exitCode, 0) << argv.at(0) << ": " << result.err;
    return result.out;
}

std::string builtProgram(const std::string &name) { return std::string(VELLUM_BIN_DIR) + "/" + name; }
