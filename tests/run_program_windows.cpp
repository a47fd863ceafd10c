#include "run_program.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

std::wstring wide(const std::string &utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), size);
    return text;
}

namespace {

// An argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds
// a space or a quote or is empty, a quote in it escaped, and the backslashes before a
// quote doubled. The program's name, args[0], is read by other rules, up to the next
// quote with no escapes: it is only quoted.
std::wstring quoted(const std::wstring &arg, bool programName) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    if (programName)
        return L"\"" + arg + L"\"";
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

// With no arguments at all, one empty name: a Windows program always takes its name from
// its command line, and Wine makes an empty one the program's path.
std::wstring commandLine(const std::vector<std::string> &args) {
    if (args.empty())
        return L"\"\"";
    std::wstring line;
    for (std::size_t i = 0; i < args.size(); ++i)
        line += (i ? L" " : L"") + quoted(wide(args[i]), i == 0);
    return line;
}

// The caller's environment with these variables added, in place of any of the same name
// (names are the same whatever their case).
std::wstring environmentBlock(const Environment &environment) {
    std::vector<std::wstring> variables;
    for (const auto &[name, value] : environment)
        variables.push_back(wide(name) + L"=" + wide(value));
    const std::size_t given = variables.size();
    const auto sameName = [](const std::wstring &variable, const std::wstring &set) {
        const std::size_t length = set.find(L'=') + 1;
        return CompareStringOrdinal(variable.c_str(), int(std::min(length, variable.size())),
                                    set.c_str(), int(length), TRUE) == CSTR_EQUAL;
    };
    wchar_t *inherited = GetEnvironmentStringsW();
    // Each variable ends in a null, the block in one more.
    for (const wchar_t *variable = inherited; *variable; variable += wcslen(variable) + 1) {
        if (std::none_of(variables.begin(), variables.begin() + given,
                         [&](const std::wstring &set) { return sameName(variable, set); }))
            variables.emplace_back(variable);
    }
    FreeEnvironmentStringsW(inherited);
    std::wstring block;
    for (const std::wstring &variable : variables)
        block += variable + L'\0';
    return block + L'\0';
}

// A closed handle when it goes.
struct Handle {
    HANDLE handle = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() {
        if (handle)
            CloseHandle(handle);
    }
};

// A file for what the child writes, deleted once closed; the child inherits the handle.
HANDLE outputFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"run", 0, path))
        throw std::runtime_error("cannot name a file for a child's output");
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make a file for a child's output");
    return file;
}

std::string contents(HANDLE file) {
    std::string bytes;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char chunk[4096];
    DWORD count;
    while (ReadFile(file, chunk, sizeof chunk, &count, nullptr) && count > 0)
        bytes.append(chunk, count);
    return bytes;
}

// The lines of text as a text-mode read gives them.
std::string text(std::string bytes) {
    std::size_t at = 0;
    while ((at = bytes.find("\r\n", at)) != std::string::npos)
        bytes.erase(at, 1);
    return bytes;
}

// Writes bytes into a pipe; a reader that ends before it has read them all stops only the
// writing.
void writeAll(HANDLE pipe, const std::string &bytes) {
    std::size_t done = 0;
    DWORD count;
    while (done < bytes.size() &&
           WriteFile(pipe, bytes.data() + done,
                     DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 16)), &count, nullptr))
        done += count;
}

// The exit code as an exit status, when it is one that exit() gives: from exit(0) to
// exit(255), or exit(-256) to exit(-1), which POSIX reports as 0 to 255. Any other is an
// exception's (0xC0000005 for an access violation) or another process's doing.
bool exitStatus(DWORD code, int &status) {
    if (code <= 255 || code >= 0xFFFFFF00) {
        status = int(code & 0xFF);
        return true;
    }
    return false;
}

} // namespace

const std::string standardInputName;

const bool programsRunUnderAnEmulator = false;

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const std::vector<std::pair<std::string, std::string>> &environment,
                     double timeoutSeconds, const std::optional<std::string> &input) {
    const Handle out(outputFile());
    const Handle err(outputFile());

    // Only the child's end of the input pipe is inherited, so that the child sees the end
    // of its input once the feeder has closed the other.
    Handle childInput;
    Handle feed;
    if (input) {
        if (!CreatePipe(&childInput.handle, &feed.handle, nullptr, 0))
            throw std::runtime_error("cannot make a pipe for the standard input");
        SetHandleInformation(childInput.handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    } else {
        const HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
        if (own && own != INVALID_HANDLE_VALUE)
            DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &childInput.handle, 0,
                            TRUE, DUPLICATE_SAME_ACCESS);
    }

    // The child inherits these handles and no others, whatever other threads are starting.
    std::vector<HANDLE> inherited = {out.handle, err.handle};
    if (childInput.handle)
        inherited.push_back(childInput.handle);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inherited.size() * sizeof(HANDLE), nullptr, nullptr))
        throw std::runtime_error("cannot name the handles for a child");

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = childInput.handle;
    startup.StartupInfo.hStdOutput = out.handle;
    startup.StartupInfo.hStdError = err.handle;
    startup.lpAttributeList = list;

    // The child runs in a job that ends it, and whatever it starts, when this process
    // ends, however it ends: no player of the tests outlives them.
    const Handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.handle || !SetInformationJobObject(job.handle, JobObjectExtendedLimitInformation,
                                                &limits, sizeof limits))
        throw std::runtime_error("cannot make a job for a child");

    std::wstring line = commandLine(args);
    std::wstring block = environmentBlock(environment);
    // Under load, Wine now and then fails a start with ERROR_INTERNAL_ERROR: the new
    // process ended as Wine set it up, before any code of its own ran. That start is made
    // again, a few times.
    PROCESS_INFORMATION child;
    DWORD error = ERROR_SUCCESS;
    for (int tries = 1; tries <= 5; ++tries) {
        if (CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                               EXTENDED_STARTUPINFO_PRESENT,
                           block.data(), nullptr, &startup.StartupInfo, &child)) {
            error = ERROR_SUCCESS;
            break;
        }
        error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR)
            break;
    }
    DeleteProcThreadAttributeList(list);
    if (error != ERROR_SUCCESS)
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
    const Handle process(child.hProcess);
    const Handle thread(child.hThread);
    AssignProcessToJobObject(job.handle, process.handle);
    ResumeThread(thread.handle);
    CloseHandle(childInput.handle);
    childInput.handle = nullptr;

    std::thread feeder;
    if (input) {
        feeder = std::thread([&] {
            writeAll(feed.handle, *input);
            CloseHandle(feed.handle);
            feed.handle = nullptr;
        });
    }

    RunResult result;
    if (WaitForSingleObject(process.handle, DWORD(timeoutSeconds * 1000)) == WAIT_TIMEOUT) {
        TerminateJobObject(job.handle, 1);
        WaitForSingleObject(process.handle, INFINITE);
        result.timedOut = true;
    }
    // A child that has ended no longer holds the pipe, so the feeder ends too.
    if (feeder.joinable())
        feeder.join();
    DWORD code = 0;
    GetExitCodeProcess(process.handle, &code);
    result.exited = !result.timedOut && exitStatus(code, result.status);
    if (!result.exited)
        result.status = -1;
    result.out = contents(out.handle);
    result.err = text(contents(err.handle));
    return result;
}

namespace {

// Named pipes live in a namespace of their own, \\.\pipe\: each gets a name of its own
// there, made from the process and a count.
std::string pipeName() {
    static std::atomic<int> count{0};
    return "\\\\.\\pipe\\oggplay-tests-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(count++);
}

} // namespace

NamedPipe::NamedPipe(const std::string &, const std::string &bytes) : name(pipeName()) {
    const HANDLE pipe = CreateNamedPipeW(wide(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make the named pipe " + name);
    writer = std::thread([pipe, bytes] {
        // A reader that came before the wait is connected already.
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            writeAll(pipe, bytes);
            // What the reader has not read yet would go with the pipe.
            FlushFileBuffers(pipe);
        }
        CloseHandle(pipe);
    });
}

NamedPipe::~NamedPipe() {
    // The writer waits for a reader until one comes: one that comes and goes lets it
    // through.
    const HANDLE reader =
        CreateFileW(wide(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (reader != INVALID_HANDLE_VALUE)
        CloseHandle(reader);
    writer.join();
}
