#pragma once

#include "ogg_fixtures.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Runs oggplay with OpenAL Soft's wave writer as its device, recording what the device
// plays into capture.wav.
class Player : public testing::Test {
  protected:
    const std::string dir = scratchDir();
    const std::string capture = dir + "capture.wav";
    std::string deviceChannels = "stereo";
    bool hrtf = false;     // the user's configuration turns HRTF on
    long periodFrames = 0; // the device's mixing period, where a test counts in periods

    std::string fixture(const std::string &name, const Bytes &bytes) {
        writeFile(dir + name, bytes);
        return dir + name;
    }

    RunResult play(const std::vector<std::string> &args, long rate = 44100,
                   const std::string &driver = "wave",
                   std::vector<std::pair<std::string, std::string>> environment = {}) {
        const std::string conf = dir + "alsoft.conf";
        std::ofstream(conf) << "[general]\n"
                            << "drivers = " << driver << "\n"
                            << "frequency = " << rate << "\n"
                            << "channels = " << deviceChannels << "\n"
                            << "sample-type = int16\n"
                            // OpenAL Soft dithers its mix onto a 16-bit device by default,
                            // moving samples by up to 4 steps: off, what the device plays
                            // is oggplay's sound sample for sample, so that the test sees it.
                            << "dither = false\n"
                            << (hrtf ? "hrtf = true\n" : "")
                            << (periodFrames
                                    ? "period_size = " + std::to_string(periodFrames) + "\n"
                                    : "")
                            << "[wave]\n"
                            << "file = " << capture << "\n";
        environment.emplace_back("ALSOFT_CONF", conf);
        return runProgram(OGGPLAY, args, environment);
    }

    RunResult play(const std::string &path, long rate = 44100) {
        return play(std::vector<std::string>{"oggplay", path}, rate);
    }
};

// OpenAL Soft 1.24 turns its float mix into 16-bit samples by rounding to the nearest on
// x86, where it has SSE's conversion for it, and by a plain C cast, which truncates, on
// every other CPU. Its mix of a stereo source that it plays unchanged lands a fraction
// of a step short of nearly every decoded sample, which x86 rounds back: elsewhere such a
// sample comes out one step toward zero (on arm64, 88108 of 88199 non-zero samples of a
// second of tones). 1.19's comes out exact on every CPU tried.
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
constexpr bool mixRoundsToNearest = true;
#else
constexpr bool mixRoundsToNearest = false;
#endif

// Whether the device played the decoded sample as it is, to within tolerance steps, or
// where the library truncates, one step nearer zero than that.
inline bool playsSample(std::int16_t played, std::int16_t decoded, int tolerance = 0) {
    const int off = played - decoded;
    if (std::abs(off) <= tolerance)
        return true;
    const int towardZero = decoded > 0 ? -1 : 1;
    return !mixRoundsToNearest && decoded != 0 && off * towardZero > 0 &&
           std::abs(off) <= tolerance + 1;
}

// OpenAL Soft 1.24 stops a source on a sample that is not zero without a click: it plays
// that sample again and fades it to silence over as many frames.
constexpr long declickFrames = 64;

// The samples after a sound that ends before frame end of these interleaved samples that
// are more than that fade: each channel may only fall from its last sample towards
// silence, for fadeFrames at the most, and then stay silent.
inline long soundAfterTheFade(const std::vector<std::int16_t> &samples, int channels, long end,
                              long fadeFrames) {
    const long frames = static_cast<long>(samples.size()) / channels;
    long wrong = 0;
    for (int c = 0; c < channels; ++c) {
        const auto at = [&](long frame) { return samples[frame * channels + c]; };
        for (long i = end; i < frames; ++i) {
            const bool fading = i - end < fadeFrames && std::abs(at(i)) <= std::abs(at(i - 1)) &&
                                (at(i) > 0) == (at(end - 1) > 0);
            if (at(i) != 0 && !fading)
                ++wrong;
        }
    }
    return wrong;
}

// A mono sound comes out of a stereo device on both channels alike, scaled by one gain
// of about this much (-4.5 dB), to within rounding.
constexpr double monoGain = 0.596;

// The gain that best maps the first frames of a mono sound onto the left channel of the
// interleaved stereo samples that played it from frame start on.
inline double monoGainOf(const std::vector<std::int16_t> &stereo, long start,
                         const std::vector<std::int16_t> &sound, long frames) {
    double inOut = 0;
    double inIn = 0;
    for (long i = 0; i < frames; ++i) {
        inOut += double(sound[i]) * stereo[2 * (start + i)];
        inIn += double(sound[i]) * sound[i];
    }
    return inOut / inIn;
}

// Whether the stereo frame played the mono sample at that gain on both channels.
inline bool playsMonoSample(const std::vector<std::int16_t> &stereo, long frame,
                            std::int16_t sample, double gain) {
    const std::int16_t left = stereo[2 * frame];
    return left == stereo[2 * frame + 1] && std::abs(left - gain * sample) <= 1.5;
}

// Where the sound starts in the capture. The device plays silence from its opening
// until the load is done, about 1 ms on an idle machine and longer on a busy one.
inline long soundStart(const Wav &wav) {
    long start = 0;
    while (start < wav.frames() && wav.samples[2 * start] == 0)
        ++start;
    return start;
}
