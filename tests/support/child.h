// A program run as a child process that a test talks to while it runs: its standard input is a
// pipe, its standard output is read line by line, signals can be sent to it. runProcess
// (process.h) runs one to its end.
#ifndef TESTS_SUPPORT_CHILD_H
#define TESTS_SUPPORT_CHILD_H

#include <string>
#include <sys/types.h>
#include <vector>

class Child {
  public:
    // argv[0]: a path, or a name looked up in PATH (exit code 127 when it cannot be started).
    // `environment`: "NAME=VALUE" sets, a bare "NAME" removes, on top of this process's.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment);
    ~Child(); // a child still running is killed
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // True once standard output holds this line; false when the child ends first or on timeout.
    bool waitForLine(const std::string &line, int timeoutMs);
    void writeLine(const std::string &line);
    void closeInput(); // the child reads the end of its input
    void signal(int sig);
    bool running();
    pid_t pid() const { return pid_; }
    // The exit code (128 + signal when a signal ended it), or -1 when it still runs at timeout.
    int wait(int timeoutMs);
    int wait(); // however long it runs

    const std::string &out() const { return out_; }
    std::string err() const; // standard error so far

  private:
    void readAvailable(int timeoutMs);
    pid_t pid_ = -1;
    int in_ = -1, outPipe_ = -1;
    std::string out_, errPath_;
    int status_ = -1;
};

#endif
