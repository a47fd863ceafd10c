#include "ogg_fixtures.h"
#include "ogg_loader.h"
#include "only_line.h"
#include "own_process.h"
#include "owned_bytes.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The name is appended to scratchDir() as it is, so that string has to end in a separator for the
// file to land inside the folder. The path is returned because the loader and decodeOgg both read
// from disk.
std::string writeFixture(const std::string &name, const Bytes &bytes) {
    const std::string path = scratchDir() + name;
    writeFile(path, bytes);
    return path;
}

// An input's channels and rate, with the OpenAL format that the loader must choose for them.
struct Layout {
    int channels;
    long rate;
    ALenum format;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Layout's namespace;
// without it, a failure would show the parameter as raw bytes.
void PrintTo(const Layout &layout, std::ostream *os) {
    *os << layout.channels << " channels at " << layout.rate << " Hz";
}

class LoadsEveryLayout : public testing::TestWithParam<Layout> {};

TEST_P(LoadsEveryLayout, LikeAPlainDecode) {
    const Layout layout = GetParam();
    // Mono layouts use only the first frequency. A list shorter than the channel count would make
    // the signal throw while it is encoded.
    const Signal signal = tones(layout.channels, layout.rate, 0.3, {440, 660});
    const std::string path = writeFixture("tones.ogg", encodeOgg(signal));

    OwnedBytes bufferData;
    // Neither 0 is an expected value, so a loader that left format or freq alone would fail the
    // comparisons below.
    ALenum format = 0;
    ALsizei freq = 0;
    loadOggFile(path.c_str(), bufferData.array, format, freq);

    EXPECT_EQ(format, layout.format);
    EXPECT_EQ(freq, layout.rate);
    // Two bytes for each sample: 0.3 s at 44100 Hz is 13230 frames, so stereo must give 13230 * 2
    // * 2 = 52920 bytes.
    EXPECT_EQ(bufferData.array.size, static_cast<std::size_t>(signal.frames) * 2 * layout.channels);
    EXPECT_TRUE(bufferData.bytes() == decodeOgg(path).bytes);
}

INSTANTIATE_TEST_SUITE_P(
    MonoAndStereo, LoadsEveryLayout,
    testing::Values(Layout{1, 8000, AL_FORMAT_MONO16}, Layout{1, 44100, AL_FORMAT_MONO16},
                    Layout{1, 96000, AL_FORMAT_MONO16}, Layout{2, 22050, AL_FORMAT_STEREO16},
                    Layout{2, 44100, AL_FORMAT_STEREO16}, Layout{2, 48000, AL_FORMAT_STEREO16}));

// The samples are the machine's own int16_t, as OpenAL's 16-bit formats take them: read
// as such, each channel is its tone at its level. Bytes in the other order would read as
// noise near full scale.
TEST(LoadOggFile, HoldsSamplesInTheMachinesByteOrder) {
    const Signal signal = tones(2, 44100, 0.3, {440, 660});
    const std::string path = writeFixture("tones.ogg", encodeOgg(signal));

    OwnedBytes bufferData;
    ALenum format;
    ALsizei freq;
    loadOggFile(path.c_str(), bufferData.array, format, freq);

    const std::vector<std::int16_t> samples = samplesOf(bufferData.bytes());
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(signal.frames) * 2);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        // Sums for the normalised correlation inOut / sqrt(inIn * outOut), which is 1 for the same
        // shape at whatever level and near 0 for unrelated noise. As it ignores the level, the
        // peak is checked apart from it.
        double inOut = 0, inIn = 0, outOut = 0;
        int peak = 0;
        for (long i = 0; i < signal.frames; ++i) {
            const double in = 32768.0 * signal.sample(c, i);
            // The channels are interleaved: frame 3 of channel 1 is sample 2 * 3 + 1 = 7.
            const int out = samples[static_cast<std::size_t>(2 * i + c)];
            inOut += in * out;
            inIn += in * in;
            outOut += double(out) * out;
            peak = std::max(peak, std::abs(out));
        }
        EXPECT_GT(inOut / std::sqrt(inIn * outOut), 0.99) << "correlation with the tone";
        // tones has an amplitude of 0.4, so the peak should be near 13107; the margin of about
        // 1638 either way leaves room for lossy coding.
        EXPECT_NEAR(peak, 0.4 * 32768, 0.05 * 32768) << "the tone's peak";
    }
}

// The loader appends: what the array held before must stay in front of the decoded PCM, unchanged.
TEST(LoadOggFile, KeepsBytesAlreadyInTheArray) {
    const std::string path = writeFixture("tones.ogg", encodeOgg(tones(2, 44100, 0.2, {440, 550})));
    const std::vector<char> before = {'k', 'e', 'e', 'p'};

    OwnedBytes bufferData(before);
    ALenum format;
    ALsizei freq;
    loadOggFile(path.c_str(), bufferData.array, format, freq);

    std::vector<char> expected = before;
    const std::vector<char> decoded = decodeOgg(path).bytes;
    expected.insert(expected.end(), decoded.begin(), decoded.end());
    EXPECT_TRUE(bufferData.bytes() == expected);
}

// libvorbisenc ends even a stream without samples with a page marked as the end of the
// stream: the file is whole, and loads as a sound of no length.
TEST(LoadOggFile, StreamWithNoAudioAppendsNothing) {
    const std::string path = writeFixture("silent.ogg", encodeOgg(tones(1, 32000, 0, {})));

    OwnedBytes bufferData;
    ALenum format = 0;
    ALsizei freq = 0;
    loadOggFile(path.c_str(), bufferData.array, format, freq);

    EXPECT_EQ(bufferData.array.size, 0u);
    EXPECT_EQ(format, AL_FORMAT_MONO16);
    EXPECT_EQ(freq, 32000);
}

// Links of a chained file are checked against their own files decoded alone. A first
// link short enough to fit one page is the case that libvorbisfile's open skips.
class ReadsEveryLink : public testing::TestWithParam<double> {};

TEST_P(ReadsEveryLink, OfAChainedFile) {
    const std::string dir = scratchDir();
    // The two links need different serial numbers, by which a reader tells the streams of a
    // chained file apart.
    const Bytes first = encodeOgg(tones(2, 44100, GetParam(), {440, 550}), 1);
    const Bytes second = encodeOgg(tones(2, 44100, 0.3, {330, 770}), 2);
    writeFile(dir + "first.ogg", first);
    writeFile(dir + "second.ogg", second);
    Bytes chained = first;
    chained.insert(chained.end(), second.begin(), second.end());
    writeFile(dir + "chained.ogg", chained);

    OwnedBytes bufferData;
    ALenum format;
    ALsizei freq;
    loadOggFile((dir + "chained.ogg").c_str(), bufferData.array, format, freq);

    // Both links have the same channels and rate, so the expected PCM is simply one decode after
    // the other, with nothing converted between them.
    std::vector<char> expected = decodeOgg(dir + "first.ogg").bytes;
    const std::vector<char> tail = decodeOgg(dir + "second.ogg").bytes;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(bufferData.array.size, expected.size());
    EXPECT_TRUE(bufferData.bytes() == expected);
}

INSTANTIATE_TEST_SUITE_P(FirstLinkOfOneOrManyPages, ReadsEveryLink, testing::Values(0.2, 2.0));

// A rate that the header allows but freq cannot hold must not reach OpenAL as a
// wrapped-around number.
TEST(LoadOggFile, RateBeyondFreqIsPassedAsZero) {
    if (!vorbisOpensRatesPastInt)
        GTEST_SKIP() << vorbisRefusesRatesPastInt;
    Bytes file = encodeOgg(tones(1, 44100, 0.1, {440}));
    // The identification header, alone on the first page: 28 bytes of page header,
    // then packet type, "vorbis", version, channels and the 32-bit rate.
    for (int i = 0; i < 4; ++i)
        file.at(40 + i) = 0xff;
    // The rate starts at 28 + 1 + 6 + 4 + 1 = 40, and four bytes of 0xff make it 2^32 - 1. The
    // page's checksum covers them: without a new one, libogg would discard the page and the file
    // would not open.
    resealPage(file, 0);
    const std::string path = writeFixture("fast.ogg", file);
    // Makes sure that the edit took effect before the loader is judged by it.
    ASSERT_EQ(decodeOgg(path).rate, 4294967295L);

    OwnedBytes bufferData;
    ALenum format;
    // Starts as an ordinary rate, so that the 0 expected below can only come from the loader.
    ALsizei freq = 44100;
    loadOggFile(path.c_str(), bufferData.array, format, freq);
    EXPECT_EQ(freq, 0);
}

// Two seconds fill two audio pages.
Bytes twoSeconds() {
    return encodeOgg(tones(2, 44100, 2.0, {440, 660}));
}

// Recorded streams often end without their last page: a file cut after some of its
// sound loads what it has (one cut before any is a failure, below).
TEST(LoadOggFile, CutAfterSomeOfItsSoundLoadsWhatItHas) {
    const std::string path = writeFixture("cut.ogg", cutInsidePage(twoSeconds(), 3));

    OwnedBytes bufferData;
    ALenum format;
    ALsizei freq;
    loadOggFile(path.c_str(), bufferData.array, format, freq);

    const std::vector<char> decoded = decodeOgg(path).bytes;
    EXPECT_GT(decoded.size(), 0u);
    EXPECT_TRUE(bufferData.bytes() == decoded);
}

// One way for a load to fail. The name serves as file name and as test name, so it must keep to
// letters, digits and underscores; before and after are the parts of the expected message around
// the path.
struct Failure {
    const char *name;
    std::function<Bytes()> contents; // nullptr: the file does not exist
    const char *before;
    const char *after;
};

void PrintTo(const Failure &failure, std::ostream *os) {
    *os << failure.name;
}

class ReportsFailure : public testing::TestWithParam<Failure> {};

// Cut inside its first audio page, a file ends in libvorbisfile with nothing decoded
// and no error, but not as a whole stream ends.
Bytes cutBeforeItsSound() {
    return cutInsidePage(twoSeconds(), 2);
}

Bytes damagedInTheMiddle() {
    // Three seconds fill several audio pages; the one before the last is damaged.
    Bytes file = encodeOgg(tones(2, 44100, 3.0, {440, 660}));
    const std::vector<Page> pages = oggPages(file);
    const Page middle = pages.at(pages.size() - 2);
    // XOR with 0x55 changes the byte whatever its value. The checksum is left stale on purpose:
    // libogg then drops the whole page, and the decoder meets a gap between the pages around it.
    file.at(middle.offset + middle.length - 10) ^= 0x55;
    return file;
}

TEST_P(ReportsFailure, WithItsOwnLineAndStatus) {
    const Failure failure = GetParam();
    const std::string path = scratchDir() + failure.name;
    if (failure.contents)
        writeFile(path, failure.contents());

    OwnedBytes bufferData;
    ALenum format;
    ALsizei freq;
    EXPECT_EXIT(loadOggFile(path.c_str(), bufferData.array, format, freq), exitedWithMinusOne,
                onlyLine(failure.before + path + failure.after));
}

INSTANTIATE_TEST_SUITE_P(
    Loader, ReportsFailure,
    testing::Values(Failure{"missing", nullptr, "Cannot open ", " for reading..."},
                    Failure{"empty", [] { return Bytes(); }, "Error opening ", " for decoding..."},
                    Failure{"text",
                            [] {
                                const std::string text = "This is not an Ogg Vorbis file.\n";
                                return Bytes(text.begin(), text.end());
                            },
                            "Error opening ", " for decoding..."},
                    Failure{"damaged", damagedInTheMiddle, "Error decoding ", "..."},
                    Failure{"cut_before_its_sound", cutBeforeItsSound, "Error decoding ", "..."}),
    [](const testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

// Checks the fixture itself: decodeOgg throws when ov_read returns a negative code. If the damage
// went unnoticed there, the cases that expect a decoding error would have nothing to report.
TEST(LoadOggFile, DamagedFixtureReallyHasAHole) {
    const std::string path = writeFixture("damaged.ogg", damagedInTheMiddle());
    EXPECT_THROW(decodeOgg(path), std::runtime_error);
}

// The file that a death test loads, and a check run as its process ends: every failure
// after a successful open must have released the decoder, which closes the file.
std::string fileToBeClosed;

// Takes no argument because std::atexit accepts none, hence the global path. The extra line on
// stderr is what fails the test, since onlyLine allows no second one.
void reportTheFileIfOpen() {
    if (holdsOpen(fileToBeClosed))
        std::fputs("the file is still open\n", stderr);
}

// Runs in the death test's child. The handler is registered before the load because a failing
// loader does not return here. The path is a global built before that registration, so it is
// destroyed only after the handler has run.
void loadExpectingTheFileClosed(const std::string &path, const OpenALLimits &limits) {
    fileToBeClosed = path;
    std::atexit(reportTheFileIfOpen);
    OwnedBytes bufferData;
    ALenum format;
    ALsizei freq;
    loadOggFile(path.c_str(), bufferData.array, format, freq, limits);
}

// A failure that comes after the file was opened. maxBytes is the room that the loader is told one
// buffer has, and the test's name must again be a valid identifier.
struct Release {
    const char *name;
    std::function<Bytes()> contents;
    std::size_t maxBytes;
    const char *before;
    const char *after;
};

void PrintTo(const Release &release, std::ostream *os) {
    *os << release.name;
}

class ReleasesTheDecoder : public testing::TestWithParam<Release> {};

TEST_P(ReleasesTheDecoder, BeforeEndingTheProcess) {
    const Release release = GetParam();
    const std::string path = writeFixture("file.ogg", release.contents());

    // Multichannel formats are given as present, so the nine channels are refused although
    // surround is available.
    EXPECT_EXIT(loadExpectingTheFileClosed(path, {release.maxBytes, true}), exitedWithMinusOne,
                onlyLine(release.before + path + release.after));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReleasesTheDecoder,
    testing::Values(
        Release{"decoding_error", damagedInTheMiddle, 1u << 30, "Error decoding ", "..."},
        Release{"cut_before_its_sound", cutBeforeItsSound, 1u << 30, "Error decoding ", "..."},
        Release{"too_long", [] { return encodeOgg(tones(1, 8000, 0.2, {440})); }, 100,
                "Cannot play ", ": the sound is too long for one buffer..."},
        Release{"nine_channels",
                [] {
                    return encodeOgg(tones(9, 8000, 0.1, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
                },
                1u << 30, "Cannot play ", ": 9 channels are not supported..."}),
    [](const testing::TestParamInfo<Release> &info) { return std::string(info.param.name); });

// Loads into a full array whose next growth asks for far more than the memory that is
// left.
void loadWithLittleMemoryLeft(const std::string &path) {
    // These 64 MiB have to be allocated before the limit is set, as they would not fit into the 32
    // MiB left afterwards. The limit stays for the rest of the process, so this may run only in a
    // death test's child.
    OwnedBytes bufferData(std::vector<char>(64 << 20));
    limitMemory(32 << 20);
    ALenum format;
    ALsizei freq;
    loadOggFile(path.c_str(), bufferData.array, format, freq);
}

TEST(LoadOggFile, ReportsAnArrayThatCannotGrow) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
    // Where the limit has no effect, the load would succeed and the death test would fail through
    // no fault of the loader.
    if (const std::string why = memoryCannotBeLimited(); !why.empty())
        GTEST_SKIP() << why;
    const std::string path = writeFixture("tones.ogg", encodeOgg(tones(2, 44100, 0.2, {440, 550})));
    EXPECT_EXIT(loadWithLittleMemoryLeft(path), exitedWithMinusOne,
                onlyLine("Out of memory decoding " + path + "..."));
}

} // namespace
