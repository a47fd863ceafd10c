// How the loader brings every valid Vorbis file into a form OpenAL plays: channels
// reordered into the multichannel formats or mixed down to stereo, chained links
// remixed and resampled onto the first, and sounds too long for one buffer refused.
#include "ogg_fixtures.h"
#include "ogg_loader.h"
#include "only_line.h"
#include "owned_bytes.h"
#include "scratch_dir.h"
#include "tone_analysis.h"

#include "alext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t noLimit = std::numeric_limits<ALsizei>::max();
constexpr OpenALLimits withMultichannel{noLimit, true};
constexpr OpenALLimits stereoOnly{noLimit, false};

struct Loaded {
    std::vector<std::int16_t> samples;
    ALenum format = 0;
    ALsizei freq = 0;
};

Loaded load(const std::string &path, const OpenALLimits &limits) {
    OwnedBytes bufferData;
    Loaded loaded;
    loadOggFile(path.c_str(), bufferData.array, loaded.format, loaded.freq, limits);
    loaded.samples = samplesOf(bufferData.bytes());
    return loaded;
}

const std::vector<double> channelTones = {300, 425, 550, 675, 800, 925, 1050, 1175};

// For each channel of the OpenAL format, the Vorbis channel it carries (-1: silent),
// from the channel orders of Vorbis I and of AL_EXT_MCFORMATS.
struct Reorder {
    int channels;
    ALenum format;
    std::vector<int> source;
};

void PrintTo(const Reorder &r, std::ostream *os) {
    *os << r.channels << " channels";
}

class ReordersInto : public testing::TestWithParam<Reorder> {};

TEST_P(ReordersInto, TheMultichannelFormat) {
    const Reorder reorder = GetParam();
    const std::string path = scratchDir() + "surround.ogg";
    writeFile(path, encodeOgg(tones(reorder.channels, 44100, 0.2, channelTones)));

    const Loaded loaded = load(path, withMultichannel);

    EXPECT_EQ(loaded.format, reorder.format);
    EXPECT_EQ(loaded.freq, 44100);
    const std::vector<std::int16_t> vorbis = samplesOf(decodeOgg(path).bytes);
    const std::size_t frames = vorbis.size() / reorder.channels;
    const std::size_t out = reorder.source.size();
    ASSERT_EQ(loaded.samples.size(), frames * out);
    for (std::size_t c = 0; c < out; ++c) {
        long wrong = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const int from = reorder.source[c];
            const std::int16_t want = from < 0 ? 0 : vorbis[i * reorder.channels + from];
            wrong += loaded.samples[i * out + c] != want;
        }
        EXPECT_EQ(wrong, 0) << "output channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Vorbis, ReordersInto,
                         testing::Values(Reorder{3, AL_FORMAT_51CHN16, {0, 2, 1, -1, -1, -1}},
                                         Reorder{4, AL_FORMAT_QUAD16, {0, 1, 2, 3}},
                                         Reorder{5, AL_FORMAT_51CHN16, {0, 2, 1, -1, 3, 4}},
                                         Reorder{6, AL_FORMAT_51CHN16, {0, 2, 1, 5, 3, 4}},
                                         Reorder{7, AL_FORMAT_61CHN16, {0, 2, 1, 6, 5, 3, 4}},
                                         Reorder{8, AL_FORMAT_71CHN16, {0, 2, 1, 7, 5, 6, 3, 4}}),
                         [](const testing::TestParamInfo<Reorder> &info) {
                             return std::to_string(info.param.channels) + "_channels";
                         });

// Without the multichannel formats, each side's channels are heard on their own side,
// the centre on both, the LFE nowhere, and the mix never clips.
TEST(Downmix, KeepsEachSpeakerOnItsSide) {
    const std::string path = scratchDir() + "surround.ogg";
    const Signal signal = tones(8, 44100, 0.3, channelTones);
    writeFile(path, encodeOgg(signal));

    const Loaded loaded = load(path, stereoOnly);

    EXPECT_EQ(loaded.format, AL_FORMAT_STEREO16);
    ASSERT_EQ(loaded.samples.size(), std::size_t(signal.frames) * 2);
    const Pcm pcm{2, 44100, loaded.samples};
    const auto power = [&](int channel, int vorbis) {
        return tonePower(pcm, channel, channelTones[vorbis], 0, pcm.frames());
    };
    // Vorbis 7.1: FL C FR SL SR RL RR LFE. What the codec lets leak between channels
    // stays far below 1 %.
    for (int left : {0, 3, 5}) {
        EXPECT_GT(power(0, left), 1e-4) << "channel " << left;
        EXPECT_LT(power(1, left), power(0, left) / 100) << "channel " << left;
    }
    for (int right : {2, 4, 6}) {
        EXPECT_GT(power(1, right), 1e-4) << "channel " << right;
        EXPECT_LT(power(0, right), power(1, right) / 100) << "channel " << right;
    }
    EXPECT_GT(power(0, 1), 1e-4);
    EXPECT_NEAR(power(0, 1), power(1, 1), power(0, 1) / 100);
    EXPECT_LT(power(0, 7) + power(1, 7), power(0, 0) / 100);
}

TEST(Downmix, NeverClips) {
    // Every channel at nearly full scale and in phase: the worst case for a mix.
    const std::string path = scratchDir() + "loud.ogg";
    const Signal loud{6, 44100, 8820, [](int, long frame) {
                          return static_cast<float>(0.95 *
                                                    std::sin(2 * M_PI * 200 * frame / 44100.0));
                      }};
    writeFile(path, encodeOgg(loud));

    const Loaded loaded = load(path, stereoOnly);

    const std::vector<std::int16_t> vorbis = samplesOf(decodeOgg(path).bytes);
    const auto peak = [](const std::vector<std::int16_t> &s) {
        int most = 0;
        for (std::int16_t x : s)
            most = std::max(most, std::abs(int(x)));
        return most;
    };
    EXPECT_LE(peak(loaded.samples), peak(vorbis));
    EXPECT_GT(peak(loaded.samples), peak(vorbis) * 9 / 10);
}

// More than 8 channels are refused in the first link and in any later one.
class MoreThanEightChannels : public testing::TestWithParam<bool> {};

TEST_P(MoreThanEightChannels, AreRefused) {
    const std::string path = scratchDir() + "nine.ogg";
    Bytes file = GetParam() ? encodeOgg(tones(2, 44100, 0.2, {440, 550}), 1) : Bytes();
    const Bytes nine =
        encodeOgg(tones(9, 44100, 0.1, {300, 400, 500, 600, 700, 800, 900, 1000, 1100}), 2);
    file.insert(file.end(), nine.begin(), nine.end());
    writeFile(path, file);

    EXPECT_EXIT(load(path, withMultichannel), exitedWithMinusOne,
                onlyLine("Cannot play " + path + ": 9 channels are not supported..."));
}

INSTANTIATE_TEST_SUITE_P(Channels, MoreThanEightChannels, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "in_a_later_link" : "in_the_first_link";
                         });

// A sound is refused as soon as the array would pass the limit, counting the bytes it
// held before; one that reaches the limit exactly plays.
TEST(TooLong, IsRefusedPastTheLimitOnly) {
    const std::string path = scratchDir() + "tones.ogg";
    writeFile(path, encodeOgg(tones(2, 44100, 0.2, {440, 550})));
    const std::size_t size = std::size_t(8820) * 4;

    OwnedBytes bufferData(std::vector<char>(10));
    ALenum format;
    ALsizei freq;
    loadOggFile(path.c_str(), bufferData.array, format, freq, {size + 10, false});
    EXPECT_EQ(bufferData.array.size, size + 10);

    EXPECT_EXIT(load(path, {size - 1, false}), exitedWithMinusOne,
                onlyLine("Cannot play " + path + ": the sound is too long for one buffer..."));
}

Bytes chained(const Signal &first, const Signal &second) {
    Bytes file = encodeOgg(first, 1);
    const Bytes next = encodeOgg(second, 2);
    file.insert(file.end(), next.begin(), next.end());
    return file;
}

// Two links of different rates and channel counts, one after the other, in both orders.
struct Chain {
    const char *name;
    Signal first;
    Signal second;
};

void PrintTo(const Chain &chain, std::ostream *os) {
    *os << chain.name;
}

class ChainedLinksThatDiffer : public testing::TestWithParam<Chain> {};

TEST_P(ChainedLinksThatDiffer, PlayEachAtItsOwnPitch) {
    const Chain chain = GetParam();
    const std::string path = scratchDir() + "chained.ogg";
    writeFile(path, chained(chain.first, chain.second));

    const Loaded loaded = load(path, withMultichannel);

    // The first link decides the format and the rate.
    const int channels = chain.first.channels;
    EXPECT_EQ(loaded.format, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    EXPECT_EQ(loaded.freq, chain.first.rate);
    const Pcm pcm{channels, chain.first.rate, loaded.samples};
    const long firstFrames = chain.first.frames;
    const long secondFrames = chain.second.frames * chain.first.rate / chain.second.rate;
    EXPECT_NEAR(double(pcm.frames()), double(firstFrames + secondFrames), 2);

    // Away from the join, where the resampler's filter reaches across it.
    const long margin = chain.first.rate / 50;
    for (int c = 0; c < channels; ++c) {
        EXPECT_NEAR(toneFrequency(pcm, c, margin, firstFrames - margin),
                    channels == 1 ? 440 : 440 + 110 * c, 3)
            << "first link, channel " << c;
        EXPECT_NEAR(toneFrequency(pcm, c, firstFrames + margin, pcm.frames() - margin), 660, 3)
            << "second link, channel " << c;
    }

    // No gap: the sound never falls silent, not even for a few frames, at the join.
    long quiet = 0;
    long longest = 0;
    for (long i = 0; i < pcm.frames(); ++i) {
        bool silent = true;
        for (int c = 0; c < channels; ++c)
            silent = silent && std::abs(loaded.samples[i * channels + c]) < 16;
        quiet = silent ? quiet + 1 : 0;
        longest = std::max(longest, quiet);
    }
    EXPECT_LT(longest, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, ChainedLinksThatDiffer,
    testing::Values(Chain{"stereo44100_then_mono22050", tones(2, 44100, 0.5, {440, 550}),
                          tones(1, 22050, 0.5, {660})},
                    Chain{"mono22050_then_stereo44100", tones(1, 22050, 0.5, {440}),
                          tones(2, 44100, 0.5, {660, 660})},
                    Chain{"stereo48000_then_surround44100", tones(2, 48000, 0.5, {440, 550}),
                          tones(6, 44100, 0.5, {660, 660, 660, 660, 660, 660})}),
    [](const testing::TestParamInfo<Chain> &info) { return std::string(info.param.name); });

// A chained file that starts in 5.1 plays in AL_FORMAT_51CHN16; a later link at the same
// rate whose speakers 5.1 has is moved onto them, the speakers it lacks silent.
const std::vector<int> vorbis51 = {0, 2, 1, 5, 3, 4};

struct IntoSurround {
    int channels;
    std::vector<int> source;
};

void PrintTo(const IntoSurround &link, std::ostream *os) {
    *os << link.channels << " channels";
}

class LinksMovedIntoSurround : public testing::TestWithParam<IntoSurround> {};

TEST_P(LinksMovedIntoSurround, KeepEveryChannelExactly) {
    const IntoSurround second = GetParam();
    const std::string dir = scratchDir();
    const Signal firstSignal = tones(6, 44100, 0.2, channelTones);
    const Signal secondSignal = tones(second.channels, 44100, 0.2, channelTones);
    writeFile(dir + "first.ogg", encodeOgg(firstSignal, 1));
    writeFile(dir + "second.ogg", encodeOgg(secondSignal, 2));
    writeFile(dir + "chained.ogg", chained(firstSignal, secondSignal));

    const Loaded loaded = load(dir + "chained.ogg", withMultichannel);

    EXPECT_EQ(loaded.format, AL_FORMAT_51CHN16);
    // Each link as decoded on its own, its channels where the format wants them.
    std::vector<std::int16_t> want;
    for (const auto &[file, link] :
         {std::pair{"first.ogg", IntoSurround{6, vorbis51}}, std::pair{"second.ogg", second}}) {
        const std::vector<std::int16_t> vorbis = samplesOf(decodeOgg(dir + file).bytes);
        for (std::size_t i = 0; i < vorbis.size() / link.channels; ++i)
            for (const int from : link.source)
                want.push_back(from < 0 ? 0 : vorbis[i * link.channels + from]);
    }
    ASSERT_EQ(loaded.samples.size(), want.size());
    for (std::size_t c = 0; c < 6; ++c) {
        long wrong = 0;
        for (std::size_t i = c; i < want.size(); i += 6)
            wrong += loaded.samples[i] != want[i];
        EXPECT_EQ(wrong, 0) << "output channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Loader, LinksMovedIntoSurround,
                         testing::Values(IntoSurround{1, {0, 0, -1, -1, -1, -1}},
                                         IntoSurround{2, {0, 1, -1, -1, -1, -1}},
                                         IntoSurround{4, {0, 1, -1, -1, 2, 3}}),
                         [](const testing::TestParamInfo<IntoSurround> &info) {
                             return std::to_string(info.param.channels) + "_channels";
                         });

// A later link at another rate is moved onto the 5.1 speakers and then resampled: each
// speaker carries the tone of its own channel, at its own pitch, in both links. The LFE
// (Vorbis channel 5), of which the encoder keeps only the low frequencies, has a low one.
const std::vector<double> surroundTones = {300, 425, 550, 675, 800, 70};

class LinksResampledIntoSurround : public testing::TestWithParam<IntoSurround> {};

TEST_P(LinksResampledIntoSurround, KeepEachToneOnItsSpeaker) {
    const IntoSurround second = GetParam();
    const std::string path = scratchDir() + "chained.ogg";
    const Signal firstSignal = tones(6, 44100, 0.4, surroundTones);
    const Signal secondSignal = tones(second.channels, 22050, 0.4, surroundTones);
    writeFile(path, chained(firstSignal, secondSignal));

    const Loaded loaded = load(path, withMultichannel);

    EXPECT_EQ(loaded.format, AL_FORMAT_51CHN16);
    EXPECT_EQ(loaded.freq, 44100);
    const Pcm pcm{6, 44100, loaded.samples};
    const long firstFrames = firstSignal.frames;
    EXPECT_NEAR(double(pcm.frames()), double(firstFrames + secondSignal.frames * 2), 2);
    // Away from the join, where the resampler's filter reaches across it.
    const long margin = 44100 / 50;
    const auto power = [&](int channel, double tone, long begin, long end) {
        return tonePower(pcm, channel, tone, begin, end);
    };
    for (int c = 0; c < 6; ++c) {
        for (const auto &[link, from, begin, end] :
             {std::tuple{"first", vorbis51[c], margin, firstFrames - margin},
              std::tuple{"second", second.source[c], firstFrames + margin,
                         pcm.frames() - margin}}) {
            double others = 0;
            for (int k = 0; k < 6; ++k)
                others += k == from ? 0 : power(c, surroundTones[k], begin, end);
            if (from < 0) {
                EXPECT_LT(others, 1e-6) << link << " link, output channel " << c;
            } else {
                const double own = power(c, surroundTones[from], begin, end);
                EXPECT_GT(own, 1e-4) << link << " link, output channel " << c;
                EXPECT_LT(others, own / 100) << link << " link, output channel " << c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loader, LinksResampledIntoSurround,
                         testing::Values(IntoSurround{6, vorbis51},
                                         IntoSurround{2, {0, 1, -1, -1, -1, -1}}),
                         [](const testing::TestParamInfo<IntoSurround> &info) {
                             return std::to_string(info.param.channels) + "_channels";
                         });

} // namespace
