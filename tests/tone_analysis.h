#pragma once

#include <cstdint>
#include <vector>

// Interleaved 16-bit samples, as decoded or as captured.
struct Pcm {
    int channels;
    long rate;
    const std::vector<std::int16_t> &samples;
    long frames() const {
        return static_cast<long>(samples.size()) / channels;
    }
};

// The mean power of one frequency in one channel over frames [begin, end) (Goertzel).
double tonePower(const Pcm &pcm, int channel, double frequency, long begin, long end);

// The frequency of a pure tone in one channel over frames [begin, end), from the
// number of times it crosses zero.
double toneFrequency(const Pcm &pcm, int channel, long begin, long end);
