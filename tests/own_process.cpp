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
    return "";
}

void limitMemory(std::size_t moreBytes) {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    const rlimit limit = {static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + moreBytes),
                          RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
}
