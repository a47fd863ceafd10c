/*
 * Measures tones in one channel of interleaved 16-bit samples, scaled so that full scale is 1.
 * Each of the three functions works alone and keeps no state between calls. None checks its range,
 * so the caller must keep the channel and frames within the samples.
 */
#include "tone_analysis.h"

#include <cmath>
#include <complex>
#include <iterator>
#include <utility>

double tonePower(const Pcm &pcm, int channel, double frequency, long begin, long end) {
    // The recurrence needs just this factor and two past values, so the frequency need not fall on
    // a bin of any transform.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / static_cast<double>(pcm.rate));
    double previous = 0;
    double beforePrevious = 0;
    for (long i = begin; i < end; ++i) {
        const double x =
            pcm.samples[static_cast<std::size_t>(i * pcm.channels + channel)] / 32768.0;
        const double current = x + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power = previous * previous + beforePrevious * beforePrevious -
                         coefficient * previous * beforePrevious;
    // Dividing by n squared keeps ranges of different lengths comparable; the range must hold at
    // least one frame.
    const double n = static_cast<double>(end - begin);
    return power / (n * n);
}

double toneFrequency(const Pcm &pcm, int channel, long begin, long end) {
    long crossings = 0;
    long first = -1;
    long last = -1;
    for (long i = begin + 1; i < end; ++i) {
        const int a = pcm.samples[static_cast<std::size_t>((i - 1) * pcm.channels + channel)];
        const int b = pcm.samples[static_cast<std::size_t>(i * pcm.channels + channel)];
        // Zero counts as positive, so -5, 0, 5 is one crossing, not two.
        if ((a < 0) != (b < 0)) {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // Silence ends here, as does a single crossing, where last equals first and the division below
    // would be by zero.
    if (crossings < 2)
        return 0;
    // Crossings lie half a cycle apart: at 44100 Hz, crossings at frames 50, 100 and 150 make one
    // cycle in 100 frames, 441 Hz.
    return (crossings - 1) / 2.0 * static_cast<double>(pcm.rate) /
           static_cast<double>(last - first);
}

std::vector<double> powerSpectrum(const Pcm &pcm, int channel, long begin, long n) {
    // Albrecht's 7-term cosine sum, "A family of cosine-sum windows for high-resolution
    // measurements" (ICASSP 2001).
    static const double terms[] = {0.27105140069342,  -0.43329793923448, 0.21812299954311,
                                   -0.06592544638803, 0.01081174209837,  -0.00077658482522,
                                   0.00001388721735};
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::complex<double>> x(size);
    double windowEnergy = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const double phase = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        double w = 0;
        for (std::size_t t = 0; t < std::size(terms); ++t)
            w += terms[t] * std::cos(static_cast<double>(t) * phase);
        windowEnergy += w * w;
        const std::size_t at =
            (static_cast<std::size_t>(begin) + i) * static_cast<std::size_t>(pcm.channels) +
            static_cast<std::size_t>(channel);
        x[i] = w * pcm.samples[at] / 32768.0;
    }

    // Puts the input in bit-reversed order, with j counting from the top bit down: for size 8, i =
    // 1, 2, 3 gives j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        for (std::size_t k = 0; k < length / 2; ++k) {
            const std::complex<double> twiddle =
                std::polar(1.0, -2 * M_PI * static_cast<double>(k) / static_cast<double>(length));
            for (std::size_t start = 0; start < size; start += length) {
                const std::complex<double> odd = twiddle * x[start + k + length / 2];
                // The difference is stored first, since the next line overwrites the even half it
                // needs.
                x[start + k + length / 2] = x[start + k] - odd;
                x[start + k] += odd;
            }
        }
    }

    // One-sided: each bin also stands for its mirror above half the rate.
    std::vector<double> power(size / 2);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = 2 * std::norm(x[k]) / (static_cast<double>(n) * windowEnergy);
    return power;
}
