#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A sound to encode: sample(channel, frame) in [-1, 1].
struct Signal {
    int channels;
    long rate;
    long frames;
    std::function<float(int channel, long frame)> sample;
};

// A sine of its own frequency on each channel, starting at full phase so that the
// sound begins with non-zero samples.
Signal tones(int channels, long rate, double seconds, std::vector<double> frequencies);

// Encodes the signal as one Ogg Vorbis logical stream with the given serial number.
Bytes encodeOgg(const Signal &signal, int serial = 1);

// Whether this machine keeps the high byte of a 16-bit integer first.
bool machineIsBigEndian();

// The whole file decoded by a plain libvorbisfile loop, for comparison: 16-bit samples
// in the machine's own byte order.
struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<char> bytes;
};
Decoded decodeOgg(const std::string &path);

// Decoded bytes as the interleaved 16-bit samples they hold.
std::vector<std::int16_t> samplesOf(const std::vector<char> &bytes);

// The Ogg pages of a file, in order: where each starts and how long it is.
struct Page {
    std::size_t offset;
    std::size_t length;
};
std::vector<Page> oggPages(const Bytes &file);

// The file cut halfway through its page of this index, as a download that stopped there.
Bytes cutInsidePage(Bytes file, std::size_t index);

// Recomputes the checksum of the page at offset after its bytes were edited.
void resealPage(Bytes &file, std::size_t offset);

// Whether libvorbis opens a stream whose rate passes 2^31 - 1, the most that OpenAL's
// freq holds: it keeps the rate in a long, and where that has 32 bits (Windows) it takes
// such a rate for a negative one and the header for a bad one.
constexpr bool vorbisOpensRatesPastInt = sizeof(long) > 4;
constexpr const char *vorbisRefusesRatesPastInt =
    "libvorbis refuses a rate past 2^31 - 1 where a long has 32 bits, as on Windows";

void writeFile(const std::string &path, const Bytes &bytes);
Bytes readFile(const std::string &path);
