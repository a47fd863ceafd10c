#pragma once

#include <algorithm>
#include <string>

// What is left of a child's stderr without the lines of OpenAL Soft's own log ("AL lib: "
// up to 1.20, "[ALSOFT] " since), which it writes, for example, when the process ends
// with its device still open or when its sound server goes away.
inline std::string withoutLibraryLog(const std::string &err) {
    std::string kept;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = std::min(err.find('\n', at), err.size() - 1) + 1;
        if (err.compare(at, 8, "AL lib: ") != 0 && err.compare(at, 9, "[ALSOFT] ") != 0)
            kept += err.substr(at, end - at);
        at = end;
    }
    return kept;
}
