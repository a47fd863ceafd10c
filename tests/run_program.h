#pragma once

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
// program runs under it, with its own path in place of the name in args[0].
RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::pair<std::string, std::string>> &environment,
                     double timeoutSeconds = 30);
