#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// This test program's folder of scratch folders, removed when the program ends, unless a
// test failed, so that what it played can be looked at. A child that a death test forks
// ends while the test still uses the folder, so only the process that made it removes it.
// On Windows that child is the test program started anew, which runs the test up to the
// death test again: it finds the folder's owner in its environment and works in the same
// folder, so that the paths in its messages are the parent's.
// Named for the user too where /tmp is everyone's: a folder that another user's run left
// there (a failed one keeps its folder) under the same pid cannot be used.
struct ScratchRoot {
    const pid_t owner = inheritedOwner();
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) /
                                       ("oggplay-" + userPart() + std::to_string(owner));

    static std::string userPart() {
#ifdef _WIN32
        // Windows' temporary folder is the user's own.
        return "";
#else
        return std::to_string(getuid()) + "-";
#endif
    }

    ~ScratchRoot() {
        std::error_code ignored;
        if (getpid() == owner && testing::UnitTest::GetInstance()->Passed())
            std::filesystem::remove_all(path, ignored);
    }

    static pid_t inheritedOwner() {
        if (const char *inherited = std::getenv("OGGPLAY_SCRATCH_OWNER"))
            return static_cast<pid_t>(std::stol(inherited));
        // POSIX keeps this very string in the environment, so it lives as long as the
        // program.
        static std::string variable = "OGGPLAY_SCRATCH_OWNER=" + std::to_string(getpid());
        putenv(variable.data());
        return getpid();
    }
};

// A new, empty folder for the running test, ending in a slash.
inline std::string scratchDir() {
    static const ScratchRoot root;
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir = root.path / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}
