#pragma once

#include <string>
#include <vector>

// A sound that the benchmarks load: its channels, rate and length.
struct BenchSound {
    const char *kind; // "stereo", "5.1", "7.1"
    int channels;
    long rate;
    int minutes;
};

// Stereo at 44.1 kHz at three lengths, then 5.1 and 7.1 at 48 kHz, whose channels are
// reordered into the OpenAL formats.
const std::vector<BenchSound> &benchSounds();

// The PCM that a sound decodes to, in MiB.
double pcmMiB(const BenchSound &sound);

// A stereo stream with no audio at all, for the players' start-up alone.
std::string emptyBenchFile(const std::string &folder);

// The sound as an Ogg Vorbis file in the folder, encoded on first use and kept: a few
// slowly beating tones over a little noise on each channel, so that the decoder works
// as hard as on music.
std::string benchFile(const std::string &folder, const BenchSound &sound);
