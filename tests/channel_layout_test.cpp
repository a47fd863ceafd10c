/*
 * Checks the gains that mixMatrix gives for a pair of speaker layouts, and whether channelSources
 * can read such a matrix as a plain move of channels. Both suites are driven by tables whose rows
 * hold two layouts and the expected result. The second suite feeds the output of mixMatrix to
 * channelSources, so an error in the matrix can fail both.
 */
#include "channel_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using S = Speaker;

struct Mix {
    const char *name;
    Layout from;
    Layout to;
    // Indexed by output, then input: one row for each speaker of to, with one gain for each
    // speaker of from, in the order of the layouts.
    MixMatrix expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// bytes.
void PrintTo(const Mix &mix, std::ostream *os) {
    *os << mix.name;
}

class MixesByName : public testing::TestWithParam<Mix> {};

TEST_P(MixesByName, SpeakerToSpeaker) {
    const Mix mix = GetParam();
    const MixMatrix matrix = mixMatrix(mix.from, mix.to);
    // Fatal, because the loop below indexes expected by the rows of matrix.
    ASSERT_EQ(matrix.size(), mix.expected.size());
    for (std::size_t out = 0; out < matrix.size(); ++out)
        for (std::size_t in = 0; in < mix.from.size(); ++in)
            EXPECT_NEAR(matrix[out][in], mix.expected[out][in], 1e-4)
                << "output " << out << ", input " << in;
}

const float h = static_cast<float>(M_SQRT1_2);

// Rows that would sum to more than 1 are scaled down to 1. In 5.1 to stereo, front, centre and
// rear weigh 1 + h + h = 2.414, giving 0.414, 0.293 and 0.293.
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

// A matrix that only moves channels, with some output speakers perhaps silent, is taken
// as the move it is; one that mixes is not.
struct Move {
    const char *name;
    Layout from;
    Layout to;
    // For each output speaker, the input channel it takes, or -1 for silence; empty if the matrix
    // mixes.
    std::vector<int> sources;
};

void PrintTo(const Move &move, std::ostream *os) {
    *os << move.name;
}

class MovesWhereItCan : public testing::TestWithParam<Move> {};

TEST_P(MovesWhereItCan, FromTheMatrix) {
    const Move move = GetParam();
    EXPECT_EQ(channelSources(mixMatrix(move.from, move.to)), move.sources);
}

const Layout openal51 = playbackFormat(vorbisLayout(6), true).layout;

// The last row has one input per output, yet is no move: its gain h would be lost.
INSTANTIATE_TEST_SUITE_P(
    Rules, MovesWhereItCan,
    testing::Values(
        Move{"5_1_into_the_openal_order", vorbisLayout(6), openal51, {0, 2, 1, 5, 3, 4}},
        Move{"3_channels_with_silent_speakers", vorbisLayout(3), openal51, {0, 2, 1, -1, -1, -1}},
        Move{"mono_to_both_of_a_pair", {S::Mono}, {S::FrontLeft, S::FrontRight}, {0, 0}},
        Move{"a_downmix_mixes", vorbisLayout(6), {S::FrontLeft, S::FrontRight}, {}},
        Move{"a_fold_at_minus_3_dB_mixes", vorbisLayout(7), vorbisLayout(8), {}}),
    [](const testing::TestParamInfo<Move> &info) { return std::string(info.param.name); });

} // namespace
