#include "library_log.h"
#include "ogg_fixtures.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "tone_analysis.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::int16_t> samplesOf(const std::vector<char> &bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Runs oggplay with OpenAL Soft's wave writer as its device, recording what the device
// plays into capture.wav.
class Player : public testing::Test {
  protected:
    const std::string dir = scratchDir();
    const std::string capture = dir + "capture.wav";
    std::string deviceChannels = "stereo";

    std::string fixture(const std::string &name, const Bytes &bytes) {
        writeFile(dir + name, bytes);
        return dir + name;
    }

    RunResult play(const std::vector<std::string> &args, long rate = 44100,
                   const std::string &driver = "wave",
                   std::vector<std::pair<std::string, std::string>> environment = {}) {
        const std::string conf = dir + "alsoft.conf";
        std::ofstream(conf) << "[general]\n"
                            << "drivers = " << driver << "\n"
                            << "frequency = " << rate << "\n"
                            << "channels = " << deviceChannels << "\n"
                            << "sample-type = int16\n"
                            << "dither = false\n"
                            << "[wave]\n"
                            << "file = " << capture << "\n";
        environment.emplace_back("ALSOFT_CONF", conf);
        return runProgram(OGGPLAY, args, environment);
    }

    RunResult play(const std::string &path, long rate = 44100) {
        return play(std::vector<std::string>{"oggplay", path}, rate);
    }
};

// Where the sound starts in the capture. The device plays silence from its opening
// until the load is done, about 1 ms on an idle machine and longer on a busy one; it
// may stop before it writes its last period of 1024 frames. Nothing may follow the
// sound.
long soundStart(const Wav &wav) {
    long start = 0;
    while (start < wav.frames() && wav.samples[2 * start] == 0)
        ++start;
    return start;
}

void expectNothingAfter(const Wav &wav, long end) {
    EXPECT_TRUE(std::all_of(wav.samples.begin() + 2 * end, wav.samples.end(), [](std::int16_t s) {
        return s == 0;
    })) << "sound after the end";
}

// A stereo source at the device's rate comes out sample for sample.
void expectStereoCapture(const Wav &wav, const std::vector<std::int16_t> &sound) {
    ASSERT_EQ(wav.channels, 2);
    const long frames = static_cast<long>(sound.size()) / 2;
    const long start = soundStart(wav);
    ASSERT_LT(start, wav.frames()) << "no sound at all";
    const long heard = std::min(frames, wav.frames() - start);
    EXPECT_GE(heard, frames - 1024) << "the capture ends early";
    EXPECT_TRUE(
        std::equal(sound.begin(), sound.begin() + 2 * heard, wav.samples.begin() + 2 * start));
    expectNothingAfter(wav, start + heard);
}

// A mono source comes out on both channels alike, scaled by one gain of about
// 0.596 (-4.5 dB), to within rounding.
void expectMonoCapture(const Wav &wav, const std::vector<std::int16_t> &sound) {
    ASSERT_EQ(wav.channels, 2);
    const long frames = static_cast<long>(sound.size());
    const long start = soundStart(wav);
    ASSERT_LT(start, wav.frames()) << "no sound at all";
    const long heard = std::min(frames, wav.frames() - start);
    EXPECT_GE(heard, frames - 1024) << "the capture ends early";

    double inOut = 0;
    double inIn = 0;
    for (long i = 0; i < heard; ++i) {
        inOut += double(sound[i]) * wav.samples[2 * (start + i)];
        inIn += double(sound[i]) * sound[i];
    }
    const double gain = inOut / inIn;
    EXPECT_NEAR(gain, 0.596, 0.01);
    long wrong = 0;
    for (long i = 0; i < heard; ++i) {
        const std::int16_t left = wav.samples[2 * (start + i)];
        const std::int16_t right = wav.samples[2 * (start + i) + 1];
        if (left != right || std::abs(left - gain * sound[i]) > 1.5)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "frames that differ from the decoded sound";
    expectNothingAfter(wav, start + heard);
}

struct Case {
    int channels;
    long rate;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.channels << " channels at " << c.rate << " Hz";
}

class PlaysTheDecodedSound : public Player, public testing::WithParamInterface<Case> {};

TEST_P(PlaysTheDecodedSound, AtTheFilesOwnRate) {
    const auto [channels, rate] = GetParam();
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
                         testing::Values(Case{2, 44100}, Case{2, 22050}, Case{1, 44100}),
                         [](const testing::TestParamInfo<Case> &info) {
                             return (info.param.channels == 1 ? "mono" : "stereo") +
                                    std::to_string(info.param.rate);
                         });

TEST_F(Player, IgnoresArgumentsAfterThePath) {
    const std::string path = fixture("tones.ogg", encodeOgg(tones(2, 44100, 0.3, {440, 660})));

    const RunResult run = play({"oggplay", path, dir + "missing.ogg", "--loud"});

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    expectStereoCapture(readWav(capture), samplesOf(decodeOgg(path).bytes));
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
    const std::string path = fixture("tones.ogg", encodeOgg(tones(2, 44100, 0.3, {440, 660})));

    const RunResult run =
        play({"oggplay", path}, 44100, "wave", {{"LD_PRELOAD", VANISHING_SOURCE}});

    ASSERT_TRUE(run.exited) << "still waiting after 30 s";
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "Error playing " + path + ": Invalid Name\n");
}

// The speaker bits of WAVE_FORMAT_EXTENSIBLE's channel mask.
enum : std::uint32_t {
    FL = 0x1,
    FR = 0x2,
    FC = 0x4,
    LFE = 0x8,
    BL = 0x10,
    BR = 0x20,
    BC = 0x100,
    SL = 0x200,
    SR = 0x400,
};

// The mask bit of each channel of the capture, in order.
std::vector<std::uint32_t> speakersOf(const Wav &wav) {
    std::vector<std::uint32_t> speakers;
    for (std::uint32_t bit = 1; bit != 0 && speakers.size() < std::size_t(wav.channels); bit <<= 1)
        if (wav.channelMask & bit)
            speakers.push_back(bit);
    return speakers;
}

// Each channel of a Vorbis stream of 3 to 8 channels, and the speakers of a device it
// may be heard from loudest. OpenAL Soft plays a centre channel from both fronts. The
// rears of quad and 5.1 sit at about 110 degrees, between the side and back speakers
// of 7.1; the sides and rears of 7.1 have speakers of their own there.
std::vector<std::uint32_t> expectedSpeakers(int channels, std::uint32_t device) {
    const std::uint32_t center = FC | FL | FR;
    const std::uint32_t rearLeft = BL | SL;
    const std::uint32_t rearRight = BR | SR;
    switch (channels) {
    case 3:
        return {FL, center, FR};
    case 4:
        return {FL, FR, rearLeft, rearRight};
    case 5:
        return {FL, center, FR, rearLeft, rearRight};
    case 6:
        return {FL, center, FR, rearLeft, rearRight, LFE};
    case 7:
        return {FL, center, FR, SL, SR, BL | BR | BC, LFE};
    default:
        return {FL, center, FR, SL, SR, device & BL ? BL : SL, device & BR ? BR : SR, LFE};
    }
}

const std::vector<double> channelTones = {300, 425, 550, 675, 800, 925, 1050, 1175};

struct Surround {
    int channels;
    const char *device;
};

void PrintTo(const Surround &s, std::ostream *os) {
    *os << s.channels << " channels on " << s.device;
}

class PlaysEverySpeaker : public Player, public testing::WithParamInterface<Surround> {};

TEST_P(PlaysEverySpeaker, FromItsOwnPlace) {
    const auto [channels, device] = GetParam();
    const Signal signal = tones(channels, 44100, 0.6, channelTones);
    const std::string path = fixture("surround.ogg", encodeOgg(signal));
    deviceChannels = device;

    const RunResult run = play(path);

    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav wav = readWav(capture);
    const std::vector<std::uint32_t> speakers = speakersOf(wav);
    ASSERT_EQ(speakers.size(), std::size_t(wav.channels));
    const Pcm pcm{wav.channels, wav.rate, wav.samples};

    // The sound lasts as long as the file, to within one period at its end.
    long first = 0;
    long last = 0;
    for (long i = 0; i < pcm.frames(); ++i)
        for (int c = 0; c < pcm.channels; ++c)
            if (std::abs(wav.samples[i * pcm.channels + c]) > 64) {
                first = first ? std::min(first, i) : i;
                last = i;
            }
    EXPECT_NEAR(double(last - first), double(signal.frames), 1024 + 64);

    const std::vector<std::uint32_t> expected = expectedSpeakers(channels, wav.channelMask);
    for (int k = 0; k < channels; ++k) {
        std::string powers;
        int loudest = 0;
        double most = 0;
        for (int c = 0; c < pcm.channels; ++c) {
            const double power = tonePower(pcm, c, channelTones[k], first, last);
            powers += " " + std::to_string(power);
            if (power > most) {
                most = power;
                loudest = c;
            }
        }
        EXPECT_TRUE(speakers[loudest] & expected[k])
            << "channel " << k << " is loudest on speaker bit " << speakers[loudest]
            << "; powers:" << powers;
        // A phantom centre is as loud on the left as on the right.
        if ((speakers[loudest] == FL || speakers[loudest] == FR) && expected[k] == (FC | FL | FR)) {
            EXPECT_NEAR(tonePower(pcm, 0, channelTones[k], first, last),
                        tonePower(pcm, 1, channelTones[k], first, last), 0.05 * most);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Surround, PlaysEverySpeaker,
                         testing::Values(Surround{3, "surround71"}, Surround{4, "quad"},
                                         Surround{4, "surround71"}, Surround{5, "surround71"},
                                         Surround{6, "surround51"}, Surround{6, "surround71"},
                                         Surround{7, "surround71"}, Surround{8, "surround71"}),
                         [](const testing::TestParamInfo<Surround> &info) {
                             return std::to_string(info.param.channels) + "_on_" +
                                    info.param.device;
                         });

// On a stereo device each channel of the left is heard louder on the left, and each of
// the right on the right.
TEST_F(Player, PlaysSurroundOnAStereoDeviceWithItsSidesKept) {
    const Signal signal = tones(8, 44100, 0.5, channelTones);
    const std::string path = fixture("surround.ogg", encodeOgg(signal));

    const RunResult run = play(path);

    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav wav = readWav(capture);
    ASSERT_EQ(wav.channels, 2);
    const Pcm pcm{2, wav.rate, wav.samples};
    const long end = std::min(pcm.frames(), signal.frames);
    // Vorbis 7.1: FL C FR SL SR RL RR LFE.
    for (int k : {0, 3, 5})
        EXPECT_GT(tonePower(pcm, 0, channelTones[k], 0, end),
                  2 * tonePower(pcm, 1, channelTones[k], 0, end))
            << "channel " << k;
    for (int k : {2, 4, 6})
        EXPECT_GT(tonePower(pcm, 1, channelTones[k], 0, end),
                  2 * tonePower(pcm, 0, channelTones[k], 0, end))
            << "channel " << k;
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
        EXPECT_NEAR(toneFrequency(pcm, c, join + margin, join + 17640 - 1024), 660, 3);
    }
    long last = pcm.frames() - 1;
    while (last > 0 && wav.samples[2 * last] == 0)
        --last;
    EXPECT_NEAR(double(last - start), 2 * 17640, 1024 + 16);
}

} // namespace
