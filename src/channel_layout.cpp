// SPDX-License-Identifier: MIT

#include "channel_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// 1/sqrt(2), written out: M_SQRT1_2 is not standard C++, and strict C++17 on mingw-w64
// leaves it undeclared.
constexpr float minus3dB = 0.707106781186547524f;

// The gain of a folded speaker: mono keeps its level on both of a pair; the others
// lose 3 dB on each speaker they reach, and 6 dB when they have gone two steps.
float foldGain(Speaker speaker, const std::vector<Speaker> &targets) {
    if (speaker == S::Mono)
        return 1.0f;
    const bool farAway = speaker == S::RearCenter && targets.front() == S::FrontLeft;
    return farAway ? 0.5f : minus3dB;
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

std::vector<int> channelSources(const MixMatrix &matrix) {
    std::vector<int> sources;
    for (const std::vector<float> &row : matrix) {
        int source = -1;
        for (std::size_t in = 0; in < row.size(); ++in) {
            if (row[in] == 0.0f)
                continue;
            if (row[in] != 1.0f || source >= 0)
                return {};
            source = static_cast<int>(in);
        }
        sources.push_back(source);
    }
    return sources;
}

namespace {

// Each frame is read whole before any of it is written, so that out may be in. A silent
// channel takes the zero after the frame's own samples: from[c] is inChannels.
void moveAnyWidth(const std::size_t *from, std::size_t inChannels, std::size_t outChannels,
                  const std::int16_t *in, std::size_t frames, std::int16_t *out) {
    std::int16_t frame[8 + 1] = {};
    for (std::size_t i = 0; i < frames; ++i, in += inChannels, out += outChannels) {
        std::copy_n(in, inChannels, frame);
        for (std::size_t c = 0; c < outChannels; ++c)
            out[c] = frame[from[c]];
    }
}

// The same with the widths known when compiled: each frame is read in one fixed copy
// and the loop over its channels unrolled (which g++ does not do by itself at -O2), with
// half the instructions of the loop of any width.
template <std::size_t In, std::size_t Out>
void moveFixedWidth(const std::size_t *from, const std::int16_t *in, std::size_t frames,
                    std::int16_t *out) {
    std::int16_t frame[In + 1] = {};
    for (std::size_t i = 0; i < frames; ++i, in += In, out += Out) {
        std::memcpy(frame, in, In * sizeof *in);
#pragma GCC unroll 8
        for (std::size_t c = 0; c < Out; ++c)
            out[c] = frame[from[c]];
    }
}

} // namespace

void moveChannels(const std::vector<int> &sources, std::size_t inChannels, const std::int16_t *in,
                  std::size_t frames, std::int16_t *out) {
    const std::size_t outChannels = sources.size();
    std::size_t from[8];
    for (std::size_t c = 0; c < outChannels; ++c)
        from[c] = sources[c] < 0 ? inChannels : static_cast<std::size_t>(sources[c]);
    // The Vorbis streams that play in the multichannel formats; links of a chained file
    // that differ from the first take the loop of any width.
    if (inChannels == 6 && outChannels == 6)
        moveFixedWidth<6, 6>(from, in, frames, out);
    else if (inChannels == 8 && outChannels == 8)
        moveFixedWidth<8, 8>(from, in, frames, out);
    else if (inChannels == 7 && outChannels == 7)
        moveFixedWidth<7, 7>(from, in, frames, out);
    else if (inChannels == 5 && outChannels == 6)
        moveFixedWidth<5, 6>(from, in, frames, out);
    else if (inChannels == 3 && outChannels == 6)
        moveFixedWidth<3, 6>(from, in, frames, out);
    else
        moveAnyWidth(from, inChannels, outChannels, in, frames, out);
}

void mixFrames(const MixMatrix &matrix, const std::int16_t *in, std::size_t frames,
               std::int16_t *out) {
    const std::size_t inChannels = matrix.empty() ? 0 : matrix.front().size();
    for (std::size_t frame = 0; frame < frames; ++frame, in += inChannels) {
        for (const std::vector<float> &row : matrix) {
            float sample = 0.0f;
            for (std::size_t c = 0; c < inChannels; ++c)
                sample += row[c] * static_cast<float>(in[c]);
            *out++ = static_cast<std::int16_t>(std::clamp(std::lround(sample), -32768L, 32767L));
        }
    }
}
