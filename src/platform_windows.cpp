// SPDX-License-Identifier: MIT

#include "platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The console's own output code page, which the console would keep after the program
// has ended: it is set back at the exit, once the last message is out, and on Ctrl+C or
// Ctrl+Break, which end the process without the exit handlers.
UINT consoleOutputCodePage = 0;

void restoreConsoleOutput() {
    std::fflush(stderr);
    SetConsoleOutputCP(consoleOutputCodePage);
}

BOOL WINAPI restoreConsoleOutputOnBreak(DWORD) {
    SetConsoleOutputCP(consoleOutputCodePage);
    return FALSE;
}

// Where stderr is a console, it shows the messages as UTF-8 while the program runs. The
// CRT would translate each byte of a text-mode stream from a code page of its own (Wine's
// does), and a console shows a byte of a character written on its own as a broken one:
// so the stream writes its bytes as they are, a whole message at a time. A stderr sent to
// a file or a pipe gets the same UTF-8, in text mode.
void showUtf8OnTheConsole() {
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
        return;
    const UINT codePage = GetConsoleOutputCP();
    if (codePage != CP_UTF8) {
        if (!SetConsoleOutputCP(CP_UTF8))
            return;
        consoleOutputCodePage = codePage;
        std::atexit(restoreConsoleOutput);
        SetConsoleCtrlHandler(restoreConsoleOutputOnBreak, TRUE);
    }
    _setmode(_fileno(stderr), _O_BINARY);
    std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
}

std::string utf8(const wchar_t *wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();
    return text;
}

std::wstring wide(const char *utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), size);
    text.pop_back();
    return text;
}

} // namespace

void takeArgumentsInUtf8(int &argc, char **&argv) {
    // The arguments live as long as the program, as the CRT's own do.
    static std::vector<std::string> arguments;
    static std::vector<char *> pointers;
    int count = 0;
    if (wchar_t **wideArguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments.push_back(utf8(wideArguments[i]));
        LocalFree(wideArguments);
        for (std::string &argument : arguments)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        argc = count;
        argv = pointers.data();
    }
    showUtf8OnTheConsole();
}

std::FILE *openForReading(const char *path) {
    return _wfopen(wide(path).c_str(), L"rb");
}

bool deviceClockRunsOnItsOwn() {
    // Wine's own export, which Windows does not have.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

void endProcess(int status) {
    // The exit handlers, restoreConsoleOutput among them, as std::exit runs them; Wine's
    // CRT flushes the streams only in its own detach.
    _cexit();
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // TerminateProcess does not return to the process that it ends, but is not declared
    // so; ExitProcess is.
    ExitProcess(static_cast<UINT>(status));
}

void endProcessNow(int status) {
    // endProcess skips the DLLs' detach, where OpenAL's clean-up runs.
    endProcess(status);
}
