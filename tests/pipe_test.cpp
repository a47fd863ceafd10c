// A file read from a pipe, its standard input or a FIFO, which libvorbisfile cannot seek,
// loads as it does from disk: the same PCM in the same format at the same rate, or the
// same failure line with the other path in it.
#include "ogg_fixtures.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

struct Case {
    const char *name;
    std::vector<Signal> links;
    // Edits the links as encoded, before they are joined.
    std::function<void(std::vector<Bytes> &)> damage = nullptr;
    // 0: what one OpenAL buffer takes.
    std::size_t maxBytes = 0;
    // The failure line around the path; nullptr when the file loads.
    const char *before = nullptr;
    const char *after = nullptr;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

Bytes chainedFile(const Case &c) {
    std::vector<Bytes> links;
    for (const Signal &link : c.links)
        links.push_back(encodeOgg(link, static_cast<int>(links.size()) + 1));
    if (c.damage)
        c.damage(links);
    Bytes file;
    for (const Bytes &link : links)
        file.insert(file.end(), link.begin(), link.end());
    return file;
}

// Pages 0 and 1 of a link hold its headers, its audio starts on page 2.
void losePage(Bytes &link, std::size_t index) {
    const Page page = oggPages(link).at(index);
    link.erase(link.begin() + page.offset, link.begin() + page.offset + page.length);
}

void corruptPage(Bytes &link, std::size_t index) {
    const Page page = oggPages(link).at(index);
    link.at(page.offset + page.length / 2) ^= 0xa5;
}

std::vector<std::string> loadFileArgs(const Case &c, const std::string &path) {
    std::vector<std::string> args = {"load_file", "--print"};
    if (c.maxBytes != 0) {
        args.push_back("--max-bytes");
        args.push_back(std::to_string(c.maxBytes));
    }
    args.push_back(path);
    return args;
}

struct Loaded {
    std::string formatAndRate;
    std::vector<std::int16_t> samples;
};

// What --print wrote: a line of format and rate, then the PCM.
Loaded loaded(const std::string &out) {
    const std::size_t line = out.find('\n') + 1;
    return {out.substr(0, line), samplesOf(std::vector<char>(out.begin() + line, out.end()))};
}

int largestDifference(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b) {
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// The loader's standard input, or a FIFO that it opens by its name.
enum class Pipe { StandardInput, Named };

const char *nameOf(Pipe pipe) {
    return pipe == Pipe::StandardInput ? "stdin" : "fifo";
}

void PrintTo(Pipe pipe, std::ostream *os) {
    *os << "from " << nameOf(pipe);
}

class ReadFromAPipe : public testing::TestWithParam<std::tuple<Case, Pipe>> {};

TEST_P(ReadFromAPipe, LoadsAsFromDisk) {
    const auto [c, pipe] = GetParam();
    if (pipe == Pipe::StandardInput && standardInputName.empty())
        GTEST_SKIP() << "Windows has no file name for the standard input";
    const std::string dir = scratchDir();
    const Bytes bytes = chainedFile(c);
    const std::string file(bytes.begin(), bytes.end());
    const std::string disk = dir + "chained.ogg";
    writeFile(disk, bytes);

    const RunResult fromDisk = runProgram(LOAD_FILE, loadFileArgs(c, disk), {});
    std::string piped;
    RunResult fromPipe;
    if (pipe == Pipe::StandardInput) {
        piped = standardInputName;
        fromPipe = runProgram(LOAD_FILE, loadFileArgs(c, piped), {}, 30, file);
    } else {
        const NamedPipe named(dir + "chained.fifo", file);
        piped = named.name;
        fromPipe = runProgram(LOAD_FILE, loadFileArgs(c, piped), {});
    }

    const Signal &first = c.links.front();
    Loaded expected;
    if (!c.before) {
        // Every link is there, at the first one's rate.
        ASSERT_EQ(fromDisk.status, 0) << fromDisk.err;
        expected = loaded(fromDisk.out);
        double frames = 0;
        for (const Signal &link : c.links)
            frames += double(link.frames) * double(first.rate) / double(link.rate);
        EXPECT_NEAR(double(expected.samples.size()) / first.channels, frames, 2.0 * c.links.size());
    }
    // libsoxr dithers what it resamples to 16 bits from a seed of its own in each process,
    // so that a resampled link differs by up to 2 in a sample between any two loads, two
    // from disk too.
    const bool resampled = std::any_of(c.links.begin(), c.links.end(),
                                       [&](const Signal &link) { return link.rate != first.rate; });
    const int dither = resampled ? 2 : 0;

    const std::pair<std::string, RunResult> runs[] = {{disk, fromDisk}, {piped, fromPipe}};
    for (const auto &[path, run] : runs) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(run.exited) << (run.timedOut ? "still running at the time limit"
                                                 : "killed by a signal");
        if (c.before) {
            EXPECT_EQ(run.status, 255);
            EXPECT_EQ(run.err, c.before + path + c.after + "\n");
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            const Loaded got = loaded(run.out);
            EXPECT_EQ(got.formatAndRate, expected.formatAndRate);
            EXPECT_EQ(got.samples.size(), expected.samples.size());
            EXPECT_LE(largestDifference(got.samples, expected.samples), dither);
        }
    }
}

const Signal stereo = tones(2, 44100, 0.3, {440, 550});
const Signal otherStereo = tones(2, 44100, 0.3, {330, 770});
// Long enough for several audio pages, so that a page can be lost inside it; the
// others fit in one.
const Signal longStereo = tones(2, 44100, 4.0, {330, 770});
const std::size_t stereoBytes = std::size_t(stereo.frames) * 4;

const Case chains[] = {
    Case{"two_like_links", {longStereo, otherStereo}},
    // The open from disk leaves a first link of one page behind, and the loader seeks
    // back to it.
    Case{"first_link_of_one_page", {stereo, otherStereo}},
    Case{"links_that_differ_in_rate", {stereo, tones(2, 22050, 0.3, {330, 770})}},
    Case{"links_that_differ_in_channels", {stereo, tones(1, 44100, 0.3, {660})}},
    Case{"middle_link_without_audio", {stereo, tones(2, 44100, 0, {}), otherStereo}},
    Case{"later_link_of_nine_channels",
         {stereo, tones(9, 44100, 0.1, {300, 400, 500, 600, 700, 800, 900, 1000, 1100})},
         nullptr,
         0,
         "Cannot play ",
         ": 9 channels are not supported..."},
    Case{"too_long_in_the_second_link",
         {stereo, otherStereo},
         nullptr,
         stereoBytes + 4096,
         "Cannot play ",
         ": the sound is too long for one buffer..."},
    Case{"corrupt_page_inside_the_first_link",
         {longStereo, stereo},
         [](std::vector<Bytes> &links) { corruptPage(links[0], 3); },
         0,
         "Error decoding ",
         "..."},
    Case{"lost_page_inside_the_second_link",
         {stereo, longStereo},
         [](std::vector<Bytes> &links) { losePage(links[1], 3); },
         0,
         "Error decoding ",
         "..."},
    // From disk this hole comes in the read that crosses the join.
    Case{"lost_first_audio_page_of_the_second_link",
         {stereo, longStereo},
         [](std::vector<Bytes> &links) { losePage(links[1], 2); },
         0,
         "Error decoding ",
         "..."},
    // Cut before any sound, the last link has not ended as a stream ends; a silent link
    // before it does not make up for that.
    Case{"cut_in_the_first_audio_page",
         {longStereo},
         [](std::vector<Bytes> &links) { links[0] = cutInsidePage(links[0], 2); },
         0,
         "Error decoding ",
         "..."},
    Case{"silent_link_then_one_cut_in_its_first_audio_page",
         {tones(2, 44100, 0, {}), longStereo},
         [](std::vector<Bytes> &links) { links[1] = cutInsidePage(links[1], 2); },
         0,
         "Error decoding ",
         "..."}};

INSTANTIATE_TEST_SUITE_P(Chained, ReadFromAPipe,
                         testing::Combine(testing::ValuesIn(chains),
                                          testing::Values(Pipe::StandardInput, Pipe::Named)),
                         [](const testing::TestParamInfo<std::tuple<Case, Pipe>> &info) {
                             return std::string(std::get<Case>(info.param).name) + "_from_" +
                                    nameOf(std::get<Pipe>(info.param));
                         });

} // namespace
