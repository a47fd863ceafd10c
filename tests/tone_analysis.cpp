#include "tone_analysis.h"

#include <cmath>

double tonePower(const Pcm &pcm, int channel, double frequency, long begin, long end) {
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
        if ((a < 0) != (b < 0)) {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) / 2.0 * static_cast<double>(pcm.rate) /
           static_cast<double>(last - first);
}
