#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string slurp(std::FILE *file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, count);
    std::fclose(file);
    return text;
}

// Writes bytes into fd, then closes it; meant to run on a thread of its own, in which it
// blocks SIGPIPE, so that a reader that ends before it has read them all stops only the
// writing, not the process.
void writeAndClose(int fd, const std::string &bytes) {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    close(fd);
}

} // namespace

const std::string standardInputName = "/dev/stdin";

NamedPipe::NamedPipe(const std::string &path, const std::string &bytes) : name(path) {
    if (mkfifo(name.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + name);
    writer = std::thread([this, bytes] { writeAndClose(open(name.c_str(), O_WRONLY), bytes); });
}

NamedPipe::~NamedPipe() {
    // The writer waits in its open until a reader comes: one that comes and goes lets it
    // through.
    close(open(name.c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
}

pid_t startProgram(const std::string &program, const std::vector<std::string> &args,
                   const Environment &environment, int outFd, int errFd, int inFd) {
    std::vector<std::string> command = args;
    std::vector<char *> argv;
    for (std::string &arg : command)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The child's environment is made before the fork, since between fork and exec
    // only async-signal-safe calls are allowed.
    std::vector<std::string> variables;
    for (const auto &[name, value] : environment)
        variables.push_back(name + "=" + value);
    for (char **variable = environ; *variable; ++variable) {
        const std::string inherited = *variable;
        const bool replaced =
            std::any_of(environment.begin(), environment.end(), [&](const auto &set) {
                return inherited.compare(0, set.first.size() + 1, set.first + "=") == 0;
            });
        if (!replaced)
            variables.push_back(inherited);
    }
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // A test program that ends however it ends, killed at its time limit included,
        // takes what it started with it: no server or player of the tests' outlives it.
        // Its death just before the prctl would go unnoticed, so the parent is checked.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        if (inFd >= 0)
            dup2(inFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execvpe(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

namespace {

RunResult run(const std::string &program, const std::vector<std::string> &args,
              const Environment &environment, double timeoutSeconds,
              const std::optional<std::string> &input) {
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();

    // Both ends close on exec, so that the child holds only its standard input: the child
    // sees the end of its input only once no process but the feeder has the write end.
    int inputPipe[2] = {-1, -1};
    if (input && pipe2(inputPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for the standard input");

    const pid_t child =
        startProgram(program, args, environment, fileno(out), fileno(err), inputPipe[0]);

    std::thread feeder;
    if (input) {
        close(inputPipe[0]);
        feeder = std::thread(writeAndClose, inputPipe[1], std::cref(*input));
    }

    RunResult result;
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child that has ended no longer holds the pipe, so the feeder ends too.
    if (feeder.joinable())
        feeder.join();
    result.exited = !result.timedOut && WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

} // namespace

#ifdef CPU_EMULATOR
const bool programsRunUnderAnEmulator = true;
#else
const bool programsRunUnderAnEmulator = false;
#endif

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::pair<std::string, std::string>> &environment,
                     double timeoutSeconds, const std::optional<std::string> &input) {
#ifdef CPU_EMULATOR
    // The emulator gives the program its name, and the variables of the dynamic linker,
    // which would otherwise be read by the emulator's own.
    std::vector<std::string> command = {CPU_EMULATOR};
    Environment kept;
    for (const auto &[name, value] : environment) {
        if (name.compare(0, 3, "LD_") == 0)
            command.insert(command.end(), {"-E", name + "=" + value});
        else
            kept.emplace_back(name, value);
    }
    if (!args.empty())
        command.insert(command.end(), {"-0", args.front()});
    command.push_back(program);
    command.insert(command.end(), args.begin() + std::min<std::size_t>(1, args.size()), args.end());
    return run(command.front(), command, kept, timeoutSeconds, input);
#else
    const char *wrapper = std::getenv("TEST_WRAPPER");
    if (!wrapper)
        return run(program, args, environment, timeoutSeconds, input);
    std::vector<std::string> command;
    std::istringstream words(wrapper);
    for (std::string word; words >> word;)
        command.push_back(word);
    command.push_back(program);
    command.insert(command.end(), args.begin() + std::min<std::size_t>(1, args.size()), args.end());
    return run(command.front(), command, environment, timeoutSeconds, input);
#endif
}

RunResult runTool(const std::string &program, const std::vector<std::string> &args,
                  const Environment &environment, double timeoutSeconds) {
    return run(program, args, environment, timeoutSeconds, std::nullopt);
}
