#include "library_log.h"
#include "player_fixture.h"
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void expectNothingAfter(const Wav &wav, long end) {
    ASSERT_GT(end, 0);
    EXPECT_EQ(soundAfterTheFade(wav.samples, wav.channels, end, declickFrames), 0)
        << "samples of sound after the end";
}

// A stereo source at the device's rate comes out sample for sample.
void expectStereoCapture(const Wav &wav, const std::vector<std::int16_t> &sound) {
    ASSERT_EQ(wav.channels, 2);
    const long frames = static_cast<long>(sound.size()) / 2;
    const long start = soundStart(wav);
    ASSERT_LT(start, wav.frames()) << "no sound at all";
    const long heard = std::min(frames, wav.frames() - start);
    EXPECT_EQ(heard, frames) << "the capture ends early";
    long wrong = 0;
    for (long i = 0; i < 2 * heard; ++i) {
        if (!playsSample(wav.samples[static_cast<std::size_t>(2 * start + i)],
                         sound[static_cast<std::size_t>(i)]))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "samples that differ from the decoded sound";
    expectNothingAfter(wav, start + heard);
}

// A mono source comes out as a stereo device plays mono.
void expectMonoCapture(const Wav &wav, const std::vector<std::int16_t> &sound) {
    ASSERT_EQ(wav.channels, 2);
    const long frames = static_cast<long>(sound.size());
    const long start = soundStart(wav);
    ASSERT_LT(start, wav.frames()) << "no sound at all";
    const long heard = std::min(frames, wav.frames() - start);
    EXPECT_EQ(heard, frames) << "the capture ends early";

    const double gain = monoGainOf(wav.samples, start, sound, heard);
    EXPECT_NEAR(gain, monoGain, 0.01);
    long wrong = 0;
    for (long i = 0; i < heard; ++i) {
        if (!playsMonoSample(wav.samples, start + i, sound[i], gain))
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "frames that differ from the decoded sound";
    expectNothingAfter(wav, start + heard);
}

struct Case {
    int channels;
    long rate;
    bool hrtf = false;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.channels << " channels at " << c.rate << " Hz" << (c.hrtf ? " with HRTF on" : "");
}

class PlaysTheDecodedSound : public Player, public testing::WithParamInterface<Case> {};

TEST_P(PlaysTheDecodedSound, AtTheFilesOwnRate) {
    const auto [channels, rate, withHrtf] = GetParam();
    hrtf = withHrtf;
    const std::string path =
        fixture("tones.ogg", encodeOgg(tones(channels, rate, 0.5, {440, 660})));

    const RunResult run = play(path, rate);

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const Wav wav = readWav(capture);
    EXPECT_EQ(wav.rate, rate);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    if (channels == 1)
        expectMonoCapture(wav, sound);
    else
        expectStereoCapture(wav, sound);
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, PlaysTheDecodedSound,
                         testing::Values(Case{2, 44100}, Case{2, 22050}, Case{1, 44100},
                                         Case{2, 44100, true}, Case{1, 44100, true}),
                         [](const testing::TestParamInfo<Case> &info) {
                             return (info.param.channels == 1 ? "mono" : "stereo") +
                                    std::to_string(info.param.rate) +
                                    (info.param.hrtf ? "_hrtf" : "");
                         });

TEST_F(Player, IgnoresArgumentsAfterThePath) {
    const std::string path = fixture("tones.ogg", encodeOgg(tones(2, 44100, 0.3, {440, 660})));

    const RunResult run = play({"oggplay", path, dir + "missing.ogg", "--loud"});

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    expectStereoCapture(readWav(capture), samplesOf(decodeOgg(path).bytes));
}

// Outside the tests that run under valgrind, which takes longer than the sound to load.
class DeviceStart : public Player {};

// The wave writer keeps pace from its open on, so a short sound starts as soon as the
// device has played its first two periods and the load is done: in the third period
// after the open, counted in the device's own samples. The period is set so that the
// count is known, and long (85 ms) so that a busy machine has most of one to start the
// source in; 48 kHz over its 4096 frames is 11.7, which ALC_REFRESH gives as 11. A
// start that watched the device only once the load was done put the sound 10 periods
// in, and one that took two periods to be 2/11 s, in the fourth.
TEST_F(DeviceStart, ShortSoundStartsInTheThirdPeriodAfterTheOpen) {
    periodFrames = 4096;
    const std::string path = fixture("beep.ogg", encodeOgg(tones(2, 48000, 0.1, {440, 660})));

    const RunResult run = play(path, 48000);

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    const Wav wav = readWav(capture);
    const long start = soundStart(wav);
    ASSERT_LT(start, wav.frames()) << "no sound at all";
    EXPECT_GE(start, 2 * periodFrames);
    EXPECT_LT(start, 3 * periodFrames);
}

TEST_F(Player, PlaysASoundWithNoAudioAndExitsZero) {
    const std::string path = fixture("silent.ogg", encodeOgg(tones(2, 44100, 0, {})));

    const RunResult run = play(path);

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

struct Usage {
    const char *name;
    std::vector<std::string> args;
    const char *line;
};

void PrintTo(const Usage &usage, std::ostream *os) {
    *os << usage.name;
}

class WritesTheUsageLine : public Player, public testing::WithParamInterface<Usage> {};

TEST_P(WritesTheUsageLine, AndOpensNoDevice) {
    if (std::getenv("TEST_WRAPPER"))
        GTEST_SKIP() << "a wrapper passes its own name for the program";
    if (programsRunUnderAnEmulator && GetParam().args.empty())
        GTEST_SKIP() << "qemu-user gives every program a name";
    const RunResult run = play(GetParam().args);

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().line);
    EXPECT_FALSE(std::filesystem::exists(capture));
}

INSTANTIATE_TEST_SUITE_P(Player, WritesTheUsageLine,
                         testing::Values(Usage{"name_as_invoked",
                                               {"./bin/odd name"},
                                               "Syntax: ./bin/odd name OGGFile\n"},
                                         Usage{"no_name_at_all", {}, "Syntax: oggplay OGGFile\n"}),
                         [](const testing::TestParamInfo<Usage> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Player, ReportsAMachineWithNoDeviceBeforeOpeningTheFile) {
    const RunResult run = play({"oggplay", dir + "missing.ogg"}, 44100, "nosuchdriver");

    ASSERT_TRUE(run.exited) << "still running after 30 s";
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "Cannot open audio device: There was an error opening the ALC device\n");
}

TEST_F(Player, ReportsALoaderFailureAfterOpeningTheDevice) {
    const RunResult run = play(dir + "missing.ogg");

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(withoutLibraryLog(run.err), "Cannot open " + dir + "missing.ogg for reading...\n");
    EXPECT_TRUE(std::filesystem::exists(capture));
}

TEST_F(Player, ReportsARateThatOpenALRefuses) {
    if (!vorbisOpensRatesPastInt)
        GTEST_SKIP() << vorbisRefusesRatesPastInt;
    Bytes file = encodeOgg(tones(1, 44100, 0.2, {440}));
    // The 32-bit rate of the identification header, alone on the first page.
    for (int i = 0; i < 4; ++i)
        file.at(40 + i) = 0xff;
    resealPage(file, 0);
    const std::string path = fixture("fast.ogg", file);

    const RunResult run = play(path);

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "Error playing " + path + ": Invalid Value\n");
}

TEST_F(Player, EndsTheWaitWhenTheSourceCanNoLongerBeQueried) {
    if (std::string(VANISHING_SOURCE).empty())
        GTEST_SKIP() << "the source is taken away by a library that LD_PRELOAD loads into the "
                        "player, and Windows has no LD_PRELOAD";
    const std::string path = fixture("tones.ogg", encodeOgg(tones(2, 44100, 0.3, {440, 660})));

    const RunResult run =
        play({"oggplay", path}, 44100, "wave", {{"LD_PRELOAD", VANISHING_SOURCE}});

    ASSERT_TRUE(run.exited) << "still waiting after 30 s";
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "Error playing " + path + ": Invalid Name\n");
}

// A chained file whose links differ plays each link at its own pitch, one after the
// other, for as long as both last.
TEST_F(Player, PlaysChainedLinksThatDifferAtTheirOwnPitch) {
    Bytes file = encodeOgg(tones(2, 44100, 0.4, {440, 440}), 1);
    const Bytes second = encodeOgg(tones(1, 22050, 0.4, {660}), 2);
    file.insert(file.end(), second.begin(), second.end());
    const std::string path = fixture("chained.ogg", file);

    const RunResult run = play(path);

    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav wav = readWav(capture);
    const Pcm pcm{2, wav.rate, wav.samples};
    const long start = soundStart(wav);
    const long join = start + 17640;
    const long margin = 441;
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(toneFrequency(pcm, c, start + margin, join - margin), 440, 3);
        EXPECT_NEAR(toneFrequency(pcm, c, join + margin, join + 17640 - margin), 660, 3);
    }
    long last = pcm.frames() - 1;
    while (last > 0 && wav.samples[2 * last] == 0)
        --last;
    EXPECT_NEAR(double(last - start), 2 * 17640 + declickFrames / 2, declickFrames / 2 + 16);
}

} // namespace
