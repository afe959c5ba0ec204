// Runs a program to its end and collects its exit code, standard output and standard error (a
// Child, child.h, underneath: one way of starting programs for every test).
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1; // the exit code, or 128 + signal number when a signal ended it
    std::string out;   // standard output
    std::string err;   // standard error
};

// argv[0] is a path, or a name looked up in PATH. `environment`: "NAME=VALUE" entries on top of
// this process's environment (an empty value after '=' still sets the name), a bare "NAME"
// removes one. Standard input is empty. A program that cannot be started exits with 127 and
// says why on its standard error.
ProcessResult runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});

// The standard output of a program that must succeed: any other end fails the test, with what
// the program said on its standard error.
std::string outputOf(const std::vector<std::string> &argv);

// One of our own programs, as the build placed it: <build>/bin/<name>.
std::string builtProgram(const std::string &name);

#endif
