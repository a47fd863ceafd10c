// SPDX-License-Identifier: MIT

#pragma once

#include "al.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The speakers that a channel of a Vorbis stream or of an OpenAL format is meant for.
enum class Speaker {
    Mono,
    FrontLeft,
    FrontRight,
    Center,
    Lfe,
    RearLeft,
    RearRight,
    RearCenter,
    SideLeft,
    SideRight,
};
using Layout = std::vector<Speaker>;

// The speakers of a Vorbis stream of 1 to 8 channels, in the order that the Vorbis I
// specification fixes for each count; empty for more, whose order it leaves open.
Layout vorbisLayout(int channels);

// The OpenAL format that plays a stream of the given Vorbis layout, and the order of
// its channels. With AL_EXT_MCFORMATS, every speaker keeps its own channel (3 and 5
// channels go into 5.1, the speakers they lack silent); without it, streams of more
// than two channels are mixed down to stereo.
struct PlaybackFormat {
    ALenum format;
    Layout layout;
};
PlaybackFormat playbackFormat(const Layout &stream, bool multichannelFormats);

// How each channel of the output is made from the channels of the input, row by row:
// a speaker both have is copied; mono goes to both of a stereo pair; everything goes to
// mono by the mean; a speaker that the output lacks is folded into its neighbours with
// the usual -3 dB; a speaker that the input lacks stays silent. Each row is scaled so
// that its coefficients add up to at most 1, so that nothing clips.
using MixMatrix = std::vector<std::vector<float>>;
MixMatrix mixMatrix(const Layout &from, const Layout &to);

// The matrix as a move of channels, where it is one: for each channel of the output, the
// channel of the input that it copies, or -1 where it stays silent. Empty when a row
// mixes, holding more than one coefficient or one other than 1.
std::vector<int> channelSources(const MixMatrix &matrix);

// Writes frames of interleaved 16-bit samples of inChannels channels to out, with their
// channels moved as channelSources gives them; both frames have at most 8 channels. out
// may be in itself when the frames do not widen.
void moveChannels(const std::vector<int> &sources, std::size_t inChannels, const std::int16_t *in,
                  std::size_t frames, std::int16_t *out);

// Writes frames of interleaved 16-bit samples, remixed from one layout to another, to
// out, which has room for them.
void mixFrames(const MixMatrix &matrix, const std::int16_t *in, std::size_t frames,
               std::int16_t *out);
