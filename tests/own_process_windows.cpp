/*
 * Looks into and limits the running process through Win32: an exclusive open tells whether a file
 * is in use, and a job object bounds the memory.
 */
#include "own_process.h"

#include <windows.h>

#include <psapi.h>

bool holdsOpen(const std::string &path) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring name(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, name.data(), size);
    // Share mode 0 asks for the file alone, which fails with a sharing violation while another
    // handle to it is open. A missing file fails with a different code and so counts as not open.
    const HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
}

std::string memoryCannotBeLimited() {
    // Wine's ntdll says which Wine it is; Windows' has no such function.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return "Wine accepts a job's limit on committed memory but does not enforce it";
    return "";
}

void limitMemory(std::size_t moreBytes) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    GetProcessMemoryInfo(GetCurrentProcess(),
                         reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof counters);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    // The job limits the total, not the growth, so what is already committed is added: 70 MiB in
    // use and 32 more give 102.
    limits.ProcessMemoryLimit = counters.PrivateUsage + moreBytes;
    // The job lasts as long as the process: its handle is never closed.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    AssignProcessToJobObject(job, GetCurrentProcess());
}
