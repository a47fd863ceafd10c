// SPDX-License-Identifier: MIT

#pragma once

#include "channel_layout.h"

#include <soxr.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Brings the PCM of one link of a file onto the layout and the rate of the sound being
// played: remixed when its speakers differ, resampled with libsoxr when its rate
// differs, passed through unchanged when both agree.
struct LinkConverter {
    MixMatrix matrix;           // empty when the speakers agree
    soxr_t resampler = nullptr; // null when the rates agree
    std::size_t channels = 0;   // of the output
};

// Sets the converter up for a link; false, with the converter unusable, when libsoxr
// cannot resample between the two rates.
bool startLink(LinkConverter &converter, const Layout &from, long fromRate, const Layout &to,
               long toRate);

// Whether the converter would change the link at all.
bool converts(const LinkConverter &converter);

// Appends the converted frames of interleaved 16-bit samples to out.
void convertFrames(LinkConverter &converter, const std::int16_t *in, std::size_t frames,
                   std::vector<std::int16_t> &out);

// Appends what the resampler still holds at the end of the link and releases it.
void finishLink(LinkConverter &converter, std::vector<std::int16_t> &out);
