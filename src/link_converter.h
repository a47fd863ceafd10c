// SPDX-License-Identifier: MIT

#pragma once

#include "channel_layout.h"

#include <soxr.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Brings the PCM of one link of a file onto the layout and the rate of the sound being
// played: its channels moved where the speakers only change places (or some stay
// silent), remixed where they differ more, resampled with libsoxr when its rate differs,
// passed through unchanged when both agree.
struct LinkConverter {
    MixMatrix matrix;           // empty when the speakers agree
    std::vector<int> sources;   // the matrix as a move of channels; empty when it mixes
    soxr_t resampler = nullptr; // null when the rates agree
    std::size_t inChannels = 0; // of the link
    std::size_t channels = 0;   // of the output
    // Kept from chunk to chunk, so that they are allocated once: the remixed frames when
    // they cannot stay in the chunk read, and what the resampler makes.
    std::vector<std::int16_t> remixed;
    std::vector<std::int16_t> resampled;
};

// Interleaved 16-bit samples that the converter made, valid until its next call.
struct Samples {
    const std::int16_t *data;
    std::size_t count;
};

// Sets the converter up for a link; false, with the converter unusable, when libsoxr
// cannot resample between the two rates.
bool startLink(LinkConverter &converter, const Layout &from, long fromRate, const Layout &to,
               long toRate);

// Whether the converter would change the link at all.
bool converts(const LinkConverter &converter);

// Converts frames of interleaved 16-bit samples. Channels that are only moved, into
// frames no wider, are moved in place in `in`.
Samples convertFrames(LinkConverter &converter, std::int16_t *in, std::size_t frames);

// What the resampler still holds at the end of the link; releases it.
Samples finishLink(LinkConverter &converter);
