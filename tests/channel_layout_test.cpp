#include "channel_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using S = Speaker;

struct Mix {
    const char *name;
    Layout from;
    Layout to;
    MixMatrix expected;
};

void PrintTo(const Mix &mix, std::ostream *os) {
    *os << mix.name;
}

class MixesByName : public testing::TestWithParam<Mix> {};

TEST_P(MixesByName, SpeakerToSpeaker) {
    const Mix mix = GetParam();
    const MixMatrix matrix = mixMatrix(mix.from, mix.to);
    ASSERT_EQ(matrix.size(), mix.expected.size());
    for (std::size_t out = 0; out < matrix.size(); ++out)
        for (std::size_t in = 0; in < mix.from.size(); ++in)
            EXPECT_NEAR(matrix[out][in], mix.expected[out][in], 1e-4)
                << "output " << out << ", input " << in;
}

const float h = static_cast<float>(M_SQRT1_2);

INSTANTIATE_TEST_SUITE_P(
    Rules, MixesByName,
    testing::Values(
        Mix{"mono_to_both_of_a_pair", {S::Mono}, {S::FrontLeft, S::FrontRight}, {{1}, {1}}},
        Mix{"stereo_to_mono_by_the_mean", {S::FrontLeft, S::FrontRight}, {S::Mono}, {{0.5f, 0.5f}}},
        Mix{"missing_speakers_silent",
            {S::FrontLeft, S::FrontRight},
            vorbisLayout(4),
            {{1, 0}, {0, 1}, {0, 0}, {0, 0}}},
        Mix{"5_1_to_stereo_without_the_lfe",
            vorbisLayout(6),
            {S::FrontLeft, S::FrontRight},
            {{1 / (1 + 2 * h), h / (1 + 2 * h), 0, h / (1 + 2 * h), 0, 0},
             {0, h / (1 + 2 * h), 1 / (1 + 2 * h), 0, h / (1 + 2 * h), 0}}},
        Mix{"rear_centre_to_both_rears",
            vorbisLayout(7),
            vorbisLayout(8),
            {{1, 0, 0, 0, 0, 0, 0},
             {0, 1, 0, 0, 0, 0, 0},
             {0, 0, 1, 0, 0, 0, 0},
             {0, 0, 0, 1, 0, 0, 0},
             {0, 0, 0, 0, 1, 0, 0},
             {0, 0, 0, 0, 0, h, 0},
             {0, 0, 0, 0, 0, h, 0},
             {0, 0, 0, 0, 0, 0, 1}}},
        Mix{"rear_centre_to_the_fronts_at_half",
            {S::FrontLeft, S::FrontRight, S::RearCenter},
            {S::FrontLeft, S::FrontRight},
            {{1 / 1.5f, 0, 0.5f / 1.5f}, {0, 1 / 1.5f, 0.5f / 1.5f}}}),
    [](const testing::TestParamInfo<Mix> &info) { return std::string(info.param.name); });

} // namespace
