// Sounds at a rate other than the device's, played end to end through OpenAL Soft's wave
// writer at 48 kHz: resampled, a tone must keep its level, and nothing else in the sound
// may come within 55 dB of it.
#include "player_fixture.h"
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr long deviceRate = 48000;
// Frames in each spectrum: 0.68 s at 48 kHz, in bins 1.5 Hz apart, from the middle of a
// sound of 1.5 s, away from its edges.
constexpr long analysed = 32768;
constexpr double seconds = 1.5;

// Vorbis quantises a steady tone anew in each block, which puts sidebands within about
// 200 Hz of it, as little as 40 dB below it (and 43 dB at the encoder's best quality).
// They are in the file, and a player must pass them on; what a resampler adds to a tone,
// its images and aliases, lies kilohertz away.
constexpr double codecSidebands = 250; // Hz either side of the tone

struct Figures {
    double tone;          // the tone's mean power, in dB of full scale
    double spur;          // the strongest other component, in dB below the tone
    double spurFrequency; // where it lies, in Hz
};

double decibels(double ratio) {
    return 10 * std::log10(ratio);
}

// The tone and the strongest other component of one channel from 20 Hz to half the rate,
// over `analysed` frames from begin. Every component is measured as the power of one
// main lobe wide, wherever it falls between the bins.
Figures measure(const Pcm &pcm, int channel, double frequency, long begin) {
    const std::vector<double> power = powerSpectrum(pcm, channel, begin, analysed);
    const auto lobe = [&](long centre) {
        double sum = 0;
        for (long k = centre - spectrumLobeBins; k <= centre + spectrumLobeBins; ++k)
            sum += power[static_cast<std::size_t>(k)];
        return sum;
    };
    const double binWidth = static_cast<double>(pcm.rate) / analysed;
    const double tone = lobe(std::lround(frequency / binWidth));
    double spur = 0;
    long spurBin = 0;
    const long last = static_cast<long>(power.size()) - 1 - spectrumLobeBins;
    for (long k = std::lround(std::ceil(20 / binWidth)); k <= last; ++k)
        if (std::fabs(static_cast<double>(k) * binWidth - frequency) > codecSidebands &&
            lobe(k) > spur) {
            spur = lobe(k);
            spurBin = k;
        }
    return {decibels(tone), decibels(spur / tone), static_cast<double>(spurBin) * binWidth};
}

struct Case {
    long rate;
    double frequency;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << "a " << c.frequency << " Hz tone at " << c.rate << " Hz";
}

class ResamplesTheSound : public Player, public testing::WithParamInterface<Case> {};

TEST_P(ResamplesTheSound, WithNoSpurAndAtItsLevel) {
    const auto [rate, frequency] = GetParam();
    const std::string path =
        fixture("tone.ogg", encodeOgg(tones(2, rate, seconds, {frequency, frequency})));

    const RunResult run = play(path, deviceRate);

    ASSERT_TRUE(run.exited);
    ASSERT_EQ(run.status, 0) << run.err;
    const Wav wav = readWav(capture);
    ASSERT_EQ(wav.rate, deviceRate);
    ASSERT_EQ(wav.channels, 2);
    const Decoded decoded = decodeOgg(path);
    const std::vector<std::int16_t> sound = samplesOf(decoded.bytes);
    const Pcm file{2, rate, sound};
    const long start = soundStart(wav);
    // In 64 bits, which a long has only on some systems: 32 bits overflow here.
    const long heard = static_cast<long>(std::int64_t{file.frames()} * deviceRate / rate);
    ASSERT_GE(wav.frames(), start + (heard + analysed) / 2) << "the capture ends early";
    const Pcm played{2, deviceRate, wav.samples};

    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const Figures own = measure(file, channel, frequency, (file.frames() - analysed) / 2);
        const Figures out = measure(played, channel, frequency, start + (heard - analysed) / 2);
        RecordProperty("decoded_spur_dB_" + std::to_string(channel), std::to_string(own.spur));
        RecordProperty("played_spur_dB_" + std::to_string(channel), std::to_string(out.spur));
        RecordProperty("level_dB_" + std::to_string(channel), std::to_string(out.tone - own.tone));
        // The file itself must be clean enough for the player to be judged by it.
        ASSERT_LT(own.spur, -70) << "the decoded file at " << own.spurFrequency << " Hz";
        EXPECT_LT(out.spur, -55) << "at " << out.spurFrequency << " Hz; the decoded file has "
                                 << own.spur << " dB at " << own.spurFrequency << " Hz";
        EXPECT_NEAR(out.tone, own.tone, 1) << "the tone's level against the decoded file's";
    }
}

INSTANTIATE_TEST_SUITE_P(Resampling, ResamplesTheSound,
                         testing::Values(Case{44100, 15000}, Case{32000, 12000}),
                         [](const testing::TestParamInfo<Case> &info) {
                             return "from" + std::to_string(info.param.rate);
                         });

} // namespace
