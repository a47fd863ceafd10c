#include "wav_file.h"

#include "ogg_fixtures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

std::uint32_t le(const Bytes &b, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | b.at(at + static_cast<std::size_t>(i));
    return value;
}

} // namespace

Wav readWav(const std::string &path) {
    const Bytes file = readFile(path);
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + " is no WAV file");

    Wav wav;
    int bits = 0;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::size_t size = le(file, at + 4, 4);
        const std::size_t body = at + 8;
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
            wav.channels = static_cast<int>(le(file, body + 2, 2));
            wav.rate = static_cast<long>(le(file, body + 4, 4));
            bits = static_cast<int>(le(file, body + 14, 2));
            if (size >= 24)
                wav.channelMask = le(file, body + 20, 4);
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            // A writer that was cut off leaves the size unset: take what is there.
            const std::size_t end = std::min(file.size(), body + size);
            for (std::size_t i = body; i + 1 < end; i += 2)
                wav.samples.push_back(static_cast<std::int16_t>(le(file, i, 2)));
        }
        at = body + size + (size & 1);
    }
    if (bits != 16 || wav.channels == 0)
        throw std::runtime_error(path + " is not 16-bit PCM");
    return wav;
}
