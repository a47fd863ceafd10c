#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RunResult {
    bool exited = false; // false: killed by a signal or by the time limit
    bool timedOut = false;
    int status = 0; // the exit status, 0 to 255, when exited
    std::string out;
    std::string err;
};

// Runs program with the given argument vector (an empty one passes no arguments at all,
// not even a name) and these environment variables added, and kills it after
// timeoutSeconds. When TEST_WRAPPER names a command (valgrind and its options), the
// program runs under it, with its own path in place of the name in args[0]. Given input,
// the program reads it from its standard input, a pipe; otherwise it inherits the caller's.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::pair<std::string, std::string>> &environment,
                     double timeoutSeconds = 30,
                     const std::optional<std::string> &input = std::nullopt);

// Writes bytes into fd, then closes it; meant to run on a thread of its own, in which it
// blocks SIGPIPE, so that a reader that ends before it has read them all stops only the
// writing, not the process.
void writeAndClose(int fd, const std::string &bytes);
