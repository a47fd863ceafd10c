#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 16-bit PCM WAV file as OpenAL Soft's wave writer records it.
struct Wav {
    int channels = 0;
    long rate = 0;
    std::uint32_t channelMask = 0;     // WAVE_FORMAT_EXTENSIBLE's speakers, one bit each
    std::vector<std::int16_t> samples; // interleaved
    long frames() const {
        return channels ? static_cast<long>(samples.size()) / channels : 0;
    }
};

// Throws std::runtime_error when the file is missing or is not 16-bit PCM.
Wav readWav(const std::string &path);

// A recording of the wave writer in 16-bit PCM or in 32-bit floats, as floats of full
// scale 1.
struct FloatWav {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples; // interleaved
    long frames() const {
        return channels ? static_cast<long>(samples.size()) / channels : 0;
    }
};

// Throws std::runtime_error when the file is missing or holds samples of another kind.
FloatWav readFloatWav(const std::string &path);
