// Compares two recordings of OpenAL Soft's wave writer of the same file played by two
// builds of oggplay, for CPUs whose floating point and whose libraries' own code differ
// in the last bits: the sound of each, from its first frame that is not silent to its
// last, must be as long as the other's to within a few frames, correlate with it, and
// differ from it nowhere by more than a small fraction of full scale. Prints the figures
// on one line; exits with status 1 when they fall short, 2 on an unreadable file.
#include "wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// 16 frames, a third of a millisecond at 48 kHz, is past any difference in where the
// last bits of a fade fall below the smallest sample.
constexpr long lengthSlack = 16;
constexpr double leastCorrelation = 0.9999;
// About 16 steps of 16 bits. libvorbis's own decode on another CPU differs by 1 step in
// about a sample in a thousand, and the mix by much less.
constexpr double largestDifference = 5e-4;

struct Sound {
    long first = 0;
    long end = 0;
};

Sound soundOf(const FloatWav &wav) {
    const auto silent = [&](long frame) {
        for (int c = 0; c < wav.channels; ++c)
            if (wav.samples[static_cast<std::size_t>(frame * wav.channels + c)] != 0)
                return false;
        return true;
    };
    Sound sound;
    while (sound.first < wav.frames() && silent(sound.first))
        ++sound.first;
    sound.end = wav.frames();
    while (sound.end > sound.first && silent(sound.end - 1))
        --sound.end;
    return sound;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Syntax: %s A.wav B.wav\n", argc > 0 ? argv[0] : "compare_plays");
        return 2;
    }
    FloatWav a, b;
    try {
        a = readFloatWav(argv[1]);
        b = readFloatWav(argv[2]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (a.channels != b.channels || a.rate != b.rate) {
        std::printf("DIFFERENT: %d and %d channels at %ld and %ld Hz\n", a.channels, b.channels,
                    a.rate, b.rate);
        return 1;
    }
    const Sound soundA = soundOf(a);
    const Sound soundB = soundOf(b);
    const long framesA = soundA.end - soundA.first;
    const long framesB = soundB.end - soundB.first;
    const long frames = std::min(framesA, framesB);

    double ab = 0, aa = 0, bb = 0, largest = 0;
    for (long i = 0; i < frames * a.channels; ++i) {
        const double x = a.samples[static_cast<std::size_t>(soundA.first * a.channels + i)];
        const double y = b.samples[static_cast<std::size_t>(soundB.first * b.channels + i)];
        ab += x * y;
        aa += x * x;
        bb += y * y;
        largest = std::max(largest, std::fabs(x - y));
    }
    const double correlation = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    const bool alike = frames > 0 && std::labs(framesA - framesB) <= lengthSlack &&
                       correlation >= leastCorrelation && largest <= largestDifference;
    std::printf("%s: %ld and %ld frames of sound, correlation %.7f, largest difference %.2g "
                "(%.1f steps of 16 bits)\n",
                alike ? "alike" : "DIFFERENT", framesA, framesB, correlation, largest,
                largest * 32768);
    return alike ? 0 : 1;
}
