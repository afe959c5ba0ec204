// Runs a program as a subprocess and collects its exit code, standard output and standard error.
#ifndef TESTS_SUPPORT_PROCESS_H
#define TESTS_SUPPORT_PROCESS_H

#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;   // the exit code, or 128 + signal number when a signal ended it
    std::string out;     // standard output
    std::string err;     // standard error
};

// `environment`: extra NAME=VALUE entries on top of this process's environment (an entry with an
// empty value after '=' still sets the name). Standard input is /dev/null.
ProcessResult runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});

#endif
