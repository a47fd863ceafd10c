#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

using Environment = std::vector<std::pair<std::string, std::string>>;

struct RunResult {
    // false: killed by a signal or by the time limit; on Windows, ended by an exception
    // (an exit code such as 0xC0000005) or by the time limit.
    bool exited = false;
    bool timedOut = false;
    // The exit status, 0 to 255, when exited: on Windows an exit code of -1 to -256 reads
    // as 255 to 0, as POSIX reports exit(-1).
    int status = 0;
    std::string out;
    // Read as text: a line that a Windows program writes in text mode ends in "\n" here
    // too, not "\r\n".
    std::string err;
};

// Runs program with the given argument vector (an empty one passes no arguments at all,
// not even a name; on Windows, one empty name) and these environment variables added,
// and kills it after timeoutSeconds. When TEST_WRAPPER names a command (valgrind and its
// options), the program runs under it, with its own path in place of the name in args[0]
// (POSIX only). Given input, the program reads it from its standard input, a pipe;
// otherwise it inherits the caller's.
RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::pair<std::string, std::string>> &environment,
                     double timeoutSeconds = 30,
                     const std::optional<std::string> &input = std::nullopt);

// Whether the programs that the tests start run under an emulator of another CPU
// (qemu-user, for a build cross-compiled for it), which gives every program a name:
// there runProgram cannot pass an empty argument vector.
extern const bool programsRunUnderAnEmulator;

// The file name by which a program reads its standard input, "/dev/stdin"; empty on
// Windows, which has none.
extern const std::string standardInputName;

// A pipe with a name that a program can open like a file: a FIFO made at the path given,
// or on Windows, which has no FIFOs, a named pipe of its own whose name takes the place
// of that path. A thread writes the bytes into it for the first process that opens it,
// then closes it; one that is never opened holds up nothing.
class NamedPipe {
  public:
    NamedPipe(const std::string &path, const std::string &bytes);
    ~NamedPipe();
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    // What a program opens to read the bytes.
    const std::string name;

  private:
    std::thread writer;
};

#ifndef _WIN32
// For the sound servers' tests, which run on Linux alone.

// The same as runProgram for a tool that the tests use rather than test: never under TEST_WRAPPER,
// and found on PATH when program names no folder.
RunResult runTool(const std::string &program, const std::vector<std::string> &args,
                  const Environment &environment, double timeoutSeconds = 30);

// Starts program like runTool but in the background, its output going to these
// descriptors and its standard input read from inFd unless that is -1, and returns its
// pid; the caller waits for it. It is killed if the calling thread ends first.
pid_t startProgram(const std::string &program, const std::vector<std::string> &args,
                   const Environment &environment, int outFd, int errFd, int inFd = -1);
#endif

#ifdef _WIN32
// A string in UTF-8 as Windows' wide calls take it, in UTF-16.
std::wstring wide(const std::string &utf8);
#endif
