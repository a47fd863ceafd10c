#include "own_process.h"

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

bool holdsOpen(const std::string &path) {
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error) == path)
            return true;
    }
    return false;
}

std::string memoryCannotBeLimited() {
    // qemu-user keeps the limits on the address space for itself, whose own memory they
    // would bind: it tells a program that its new limit is set, and getrlimit reads the
    // old one back. A soft limit one byte lower, read back, tells.
    rlimit old;
    if (getrlimit(RLIMIT_AS, &old) != 0 || old.rlim_cur == 0)
        return "";
    const rlimit probe = {old.rlim_cur - 1, old.rlim_max};
    rlimit read;
    if (setrlimit(RLIMIT_AS, &probe) != 0)
        return "";
    const bool held = getrlimit(RLIMIT_AS, &read) == 0 && read.rlim_cur == probe.rlim_cur;
    setrlimit(RLIMIT_AS, &old);
    return held ? ""
                : "the limit on the address space does not hold here, as under qemu-user, "
                  "which keeps it for the emulator";
}

void limitMemory(std::size_t moreBytes) {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const rlimit limit = {static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + moreBytes),
                          RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
}
