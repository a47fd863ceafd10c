#pragma once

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
