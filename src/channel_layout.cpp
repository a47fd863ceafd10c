// SPDX-License-Identifier: MIT

#include "channel_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using S = Speaker;

Layout vorbisLayout(int channels) {
    switch (channels) {
    case 1:
        return {S::Mono};
    case 2:
        return {S::FrontLeft, S::FrontRight};
    case 3:
        return {S::FrontLeft, S::Center, S::FrontRight};
    case 4:
        return {S::FrontLeft, S::FrontRight, S::RearLeft, S::RearRight};
    case 5:
        return {S::FrontLeft, S::Center, S::FrontRight, S::RearLeft, S::RearRight};
    case 6:
        return {S::FrontLeft, S::Center, S::FrontRight, S::RearLeft, S::RearRight, S::Lfe};
    case 7:
        return {S::FrontLeft, S::Center,     S::FrontRight, S::SideLeft,
                S::SideRight, S::RearCenter, S::Lfe};
    case 8:
        return {S::FrontLeft, S::Center,   S::FrontRight, S::SideLeft,
                S::SideRight, S::RearLeft, S::RearRight,  S::Lfe};
    default:
        return {};
    }
}

PlaybackFormat playbackFormat(const Layout &stream, bool multichannelFormats) {
    if (stream.size() == 1)
        return {AL_FORMAT_MONO16, {S::Mono}};
    if (stream.size() == 2 || !multichannelFormats)
        return {AL_FORMAT_STEREO16, {S::FrontLeft, S::FrontRight}};
    // The channel orders of AL_EXT_MCFORMATS.
    switch (stream.size()) {
    case 4:
        return {alGetEnumValue("AL_FORMAT_QUAD16"),
                {S::FrontLeft, S::FrontRight, S::RearLeft, S::RearRight}};
    case 7:
        return {alGetEnumValue("AL_FORMAT_61CHN16"),
                {S::FrontLeft, S::FrontRight, S::Center, S::Lfe, S::RearCenter, S::SideLeft,
                 S::SideRight}};
    case 8:
        return {alGetEnumValue("AL_FORMAT_71CHN16"),
                {S::FrontLeft, S::FrontRight, S::Center, S::Lfe, S::RearLeft, S::RearRight,
                 S::SideLeft, S::SideRight}};
    default:
        return {alGetEnumValue("AL_FORMAT_51CHN16"),
                {S::FrontLeft, S::FrontRight, S::Center, S::Lfe, S::RearLeft, S::RearRight}};
    }
}

namespace {

// Where a speaker that the output lacks is heard instead: the first of these groups
// whose speakers the output all has. The front pair always exists; a lone LFE is
// dropped.
std::vector<std::vector<Speaker>> foldTargets(Speaker speaker) {
    switch (speaker) {
    case S::Mono:
        return {{S::FrontLeft, S::FrontRight}, {S::Center}};
    case S::Center:
        return {{S::FrontLeft, S::FrontRight}};
    case S::RearLeft:
        return {{S::SideLeft}, {S::FrontLeft}};
    case S::RearRight:
        return {{S::SideRight}, {S::FrontRight}};
    case S::SideLeft:
        return {{S::RearLeft}, {S::FrontLeft}};
    case S::SideRight:
        return {{S::RearRight}, {S::FrontRight}};
    case S::RearCenter:
        return {{S::RearLeft, S::RearRight},
                {S::SideLeft, S::SideRight},
                {S::FrontLeft, S::FrontRight}};
    default:
        return {};
    }
}

// The gain of a folded speaker: mono keeps its level on both of a pair; the others
// lose 3 dB on each speaker they reach, and 6 dB when they have gone two steps.
float foldGain(Speaker speaker, const std::vector<Speaker> &targets) {
    if (speaker == S::Mono)
        return 1.0f;
    const bool farAway = speaker == S::RearCenter && targets.front() == S::FrontLeft;
    return farAway ? 0.5f : static_cast<float>(M_SQRT1_2);
}

std::ptrdiff_t indexOf(const Layout &layout, Speaker speaker) {
    const auto at = std::find(layout.begin(), layout.end(), speaker);
    return at == layout.end() ? -1 : at - layout.begin();
}

} // namespace

MixMatrix mixMatrix(const Layout &from, const Layout &to) {
    MixMatrix matrix(to.size(), std::vector<float>(from.size(), 0.0f));
    const auto heard =
        std::count_if(from.begin(), from.end(), [](Speaker s) { return s != S::Lfe; });

    for (std::size_t in = 0; in < from.size(); ++in) {
        const Speaker speaker = from[in];
        if (const auto out = indexOf(to, speaker); out >= 0) {
            matrix[out][in] = 1.0f;
        } else if (to == Layout{S::Mono}) {
            if (speaker != S::Lfe)
                matrix[0][in] = 1.0f / static_cast<float>(heard);
        } else {
            for (const std::vector<Speaker> &targets : foldTargets(speaker)) {
                if (std::all_of(targets.begin(), targets.end(),
                                [&](Speaker t) { return indexOf(to, t) >= 0; })) {
                    for (Speaker target : targets)
                        matrix[indexOf(to, target)][in] = foldGain(speaker, targets);
                    break;
                }
            }
        }
    }

    for (std::vector<float> &row : matrix) {
        const float sum = std::accumulate(row.begin(), row.end(), 0.0f);
        if (sum > 1.0f)
            for (float &gain : row)
                gain /= sum;
    }
    return matrix;
}

void mixFrames(const MixMatrix &matrix, const std::int16_t *in, std::size_t frames,
               std::vector<std::int16_t> &out) {
    const std::size_t inChannels = matrix.empty() ? 0 : matrix.front().size();
    for (std::size_t frame = 0; frame < frames; ++frame, in += inChannels) {
        for (const std::vector<float> &row : matrix) {
            float sample = 0.0f;
            for (std::size_t c = 0; c < inChannels; ++c)
                sample += row[c] * static_cast<float>(in[c]);
            out.push_back(
                static_cast<std::int16_t>(std::clamp(std::lround(sample), -32768L, 32767L)));
        }
    }
}
