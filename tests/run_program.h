#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

using Environment = std::vector<std::pair<std::string, std::string>>;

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

// The same for a tool that the tests use rather than test: never under TEST_WRAPPER, and
// found on PATH when program names no folder.
RunResult runTool(const std::string &program, const std::vector<std::string> &args,
                  const Environment &environment, double timeoutSeconds = 30);

// Starts program like runTool but in the background, its output going to these
// descriptors and its standard input read from inFd unless that is -1, and returns its
// pid; the caller waits for it. It is killed if the calling thread ends first.
pid_t startProgram(const std::string &program, const std::vector<std::string> &args,
                   const Environment &environment, int outFd, int errFd, int inFd = -1);

// Writes bytes into fd, then closes it; meant to run on a thread of its own, in which it
// blocks SIGPIPE, so that a reader that ends before it has read them all stops only the
// writing, not the process.
void writeAndClose(int fd, const std::string &bytes);
