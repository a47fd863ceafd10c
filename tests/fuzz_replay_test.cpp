// Replays what the fuzzer kept in tests/fuzz_corpus (the inputs that made it crash or
// hang, mended since, and a minimal set of inputs that cover what it reached) through
// the loader: each ends by itself, having loaded or with one line naming the file.
#include "own_ending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> corpus() {
    std::vector<std::string> files;
    std::error_code missing;
    for (const auto &entry : std::filesystem::directory_iterator(FUZZ_CORPUS, missing))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzFinding : public testing::TestWithParam<std::string> {};

TEST_P(FuzzFinding, EndsWithOneLineOrLoads) {
    const std::string path = std::string(FUZZ_CORPUS) + "/" + GetParam();

    const RunResult run = runProgram(LOAD_FILE, {"load_file", path}, {}, 60);

    expectOwnEnding(run, path);
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzFinding, testing::ValuesIn(corpus()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                                 '_');
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzFinding);

} // namespace
