#pragma once

#include <algorithm>
#include <string>

// What is left of a child's stderr without the lines of OpenAL Soft's own log ("AL lib: "),
// which it writes, for example, when the process ends with its device still open.
inline std::string withoutLibraryLog(const std::string &err) {
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        if (err.compare(at, 8, "AL lib: ") != 0)
            kept += err.substr(at, end - at);
        at = end;
    }
    return kept;
}
