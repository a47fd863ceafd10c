// Streams of 3 to 8 channels played end to end through OpenAL Soft's wave writer set to
// quad, 5.1, 7.1 and stereo devices: each channel's tone must come from its own speaker.
#include "player_fixture.h"
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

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
// may be heard from loudest. OpenAL Soft 1.19 plays a centre channel from both fronts, a
// phantom centre; 1.24, which sends each channel to its own speaker, from the centre. The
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

    // The sound lasts as long as the file.
    long first = 0;
    long last = 0;
    for (long i = 0; i < pcm.frames(); ++i)
        for (int c = 0; c < pcm.channels; ++c)
            if (std::abs(wav.samples[i * pcm.channels + c]) > 64) {
                first = first ? std::min(first, i) : i;
                last = i;
            }
    EXPECT_NEAR(double(last - first), double(signal.frames), 64);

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
    // The sound starts after the silence that the device plays while oggplay starts,
    // which is long under valgrind.
    const long start = soundStart(wav);
    ASSERT_LT(start, pcm.frames()) << "no sound at all";
    const long end = std::min(pcm.frames(), start + signal.frames);
    // Vorbis 7.1: FL C FR SL SR RL RR LFE.
    for (int k : {0, 3, 5})
        EXPECT_GT(tonePower(pcm, 0, channelTones[k], start, end),
                  2 * tonePower(pcm, 1, channelTones[k], start, end))
            << "channel " << k;
    for (int k : {2, 4, 6})
        EXPECT_GT(tonePower(pcm, 1, channelTones[k], start, end),
                  2 * tonePower(pcm, 0, channelTones[k], start, end))
            << "channel " << k;
}

} // namespace
