/*
 * Reads a WAV file into samples in two steps: one walk over the chunks finds the format and the
 * byte range of the data, then the public readers reject formats they don't take and convert that
 * range. Both readers share the walk and differ in what they accept and return.
 */
#include "wav_file.h"

#include "ogg_fixtures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Starts at the highest byte, the last in the file: 44 ac 00 00 in hex becomes 0xac44, or 44100.
std::uint32_t le(const Bytes &b, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | b.at(at + static_cast<std::size_t>(i));
    return value;
}

constexpr std::uint32_t formatPcm = 1;
constexpr std::uint32_t formatFloat = 3;
constexpr std::uint32_t formatExtensible = 0xfffe;

// What the fmt chunk says, and where the samples lie.
struct Chunks {
    int channels = 0;
    long rate = 0;
    std::uint32_t format = 0; // formatPcm or formatFloat, also from WAVE_FORMAT_EXTENSIBLE
    int bits = 0;
    std::uint32_t channelMask = 0;
    // Byte offsets into the file, end exclusive. Without a data chunk both stay 0, and the readers
    // return no samples.
    std::size_t data = 0;
    std::size_t end = 0;
};

Chunks readChunks(const std::string &path, const Bytes &file) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + " is no WAV file");

    Chunks chunks;
    std::size_t at = 12;
    // A chunk header takes 8 bytes; a shorter tail ends the walk.
    while (at + 8 <= file.size()) {
        const std::size_t size = le(file, at + 4, 4);
        const std::size_t body = at + 8;
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
            chunks.format = le(file, body, 2);
            chunks.channels = static_cast<int>(le(file, body + 2, 2));
            chunks.rate = static_cast<long>(le(file, body + 4, 4));
            chunks.bits = static_cast<int>(le(file, body + 14, 2));
            // The mask fills bytes 20 to 23 of the chunk and the sub-format's tag bytes 24 and 25,
            // hence the sizes 24 and 26. A shorter chunk leaves the mask 0.
            if (size >= 24)
                chunks.channelMask = le(file, body + 20, 4);
            // The sub-format's GUID begins with the format's own tag.
            if (chunks.format == formatExtensible && size >= 26)
                chunks.format = le(file, body + 24, 2);
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            // A writer that was cut off leaves the size unset: take what is there.
            chunks.data = body;
            chunks.end = std::min(file.size(), body + size);
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: a size of 5
        // moves on by 8 + 5 + 1 = 14.
        at = body + size + (size & 1);
    }
    return chunks;
}

} // namespace

Wav readWav(const std::string &path) {
    const Bytes file = readFile(path);
    const Chunks chunks = readChunks(path, file);
    // A file without a fmt chunk fails here too, as its bits are still 0.
    if (chunks.bits != 16 || chunks.format != formatPcm || chunks.channels == 0)
        throw std::runtime_error(path + " is not 16-bit PCM");
    Wav wav;
    wav.channels = chunks.channels;
    wav.rate = chunks.rate;
    wav.channelMask = chunks.channelMask;
    // A lone last byte is dropped: with data 44 and end 47, only the sample at 44 is read.
    for (std::size_t i = chunks.data; i + 1 < chunks.end; i += 2)
        wav.samples.push_back(static_cast<std::int16_t>(le(file, i, 2)));
    return wav;
}

FloatWav readFloatWav(const std::string &path) {
    const Bytes file = readFile(path);
    const Chunks chunks = readChunks(path, file);
    const bool pcm = chunks.bits == 16 && chunks.format == formatPcm;
    const bool floats = chunks.bits == 32 && chunks.format == formatFloat;
    if (!(pcm || floats) || chunks.channels == 0)
        throw std::runtime_error(path + " is neither 16-bit PCM nor 32-bit float");
    FloatWav wav;
    wav.channels = chunks.channels;
    wav.rate = chunks.rate;
    const std::size_t step = pcm ? 2 : 4;
    for (std::size_t i = chunks.data; i + step <= chunks.end; i += step) {
        if (pcm) {
            // Maps -32768 to -1 and 16384 to 0.5.
            wav.samples.push_back(static_cast<std::int16_t>(le(file, i, 2)) / 32768.0f);
        } else {
            const std::uint32_t bits = le(file, i, 4);
            float sample;
            // Copies the bit pattern rather than converting the number: 0x3f800000 becomes 1.0.
            // Values beyond full scale are kept unclipped.
            std::memcpy(&sample, &bits, 4);
            wav.samples.push_back(sample);
        }
    }
    return wav;
}
