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

// The power spectrum of one channel over frames [begin, begin + n), n a power of two,
// with bin k near k * rate / n Hz, scaled so that the bins of a tone's main lobe
// (spectrumLobeBins either side of it) add up to its mean power. A radix-2 FFT under a
// 7-term Blackman-Harris window, since a spur may lie at any frequency and the window's
// side lobes (below -180 dB) keep a tone's leakage far beneath it.
std::vector<double> powerSpectrum(const Pcm &pcm, int channel, long begin, long n);
constexpr long spectrumLobeBins = 7;
