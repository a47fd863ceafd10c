#pragma once

#include "library_log.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// A run of oggplay or of the loader on a file from anywhere ended by itself: with
// status 0 and nothing written, or with status 255 and one line that names the file.
inline void expectOwnEnding(const RunResult &run, const std::string &path) {
    ASSERT_TRUE(run.exited) << (run.timedOut ? "still running at the time limit"
                                             : "killed by a signal");
    EXPECT_EQ(run.out, "");
    const std::string err = withoutLibraryLog(run.err);
    if (run.status == 0) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_EQ(err.back(), '\n');
    }
}
