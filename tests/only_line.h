#pragma once

#include <gtest/gtest.h>

#include <string>

// A death-test pattern that matches exactly this text as the one line on stderr.
inline std::string onlyLine(const std::string &text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string("\\.[]()*+?{}|^$").find(c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "\n$";
}

// A death-test predicate for a process that called exit(-1), as the loader does on every
// failure: POSIX reports its status as 255, Windows its exit code as -1.
inline bool exitedWithMinusOne(int status) {
    return testing::ExitedWithCode(255)(status) || testing::ExitedWithCode(-1)(status);
}
