#include "floor_decode.h"

#include "alext.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reorders each frame in place, by hand as it were: channel c of the format takes Vorbis
// channel From[c]. Vorbis 5.1 is FL C FR RL RR LFE, AL_FORMAT_51CHN16 FL FR C LFE RL RR;
// Vorbis 7.1 is FL C FR SL SR RL RR LFE, AL_FORMAT_71CHN16 FL FR C LFE RL RR SL SR.
template <int... From> void reorder(char *bytes, std::size_t size) {
    constexpr std::size_t channels = sizeof...(From);
    for (char *at = bytes; at < bytes + size; at += channels * 2) {
        std::int16_t frame[channels];
        std::memcpy(frame, at, sizeof frame);
        const std::int16_t moved[channels] = {frame[From]...};
        std::memcpy(at, moved, sizeof moved);
    }
}

// ov_read's bigendianp for samples in this machine's own byte order, which OpenAL's
// 16-bit formats take.
int machineIsBigEndian() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

} // namespace

FloorSound floorDecode(const char *path) {
    FloorSound sound;
    OggVorbis_File oggFile;
    if (ov_fopen(path, &oggFile) != 0)
        return sound;
    const vorbis_info *info = ov_info(&oggFile, -1);
    const int channels = info->channels;
    switch (channels) {
    case 1:
        sound.format = AL_FORMAT_MONO16;
        break;
    case 2:
        sound.format = AL_FORMAT_STEREO16;
        break;
    case 6:
        sound.format = AL_FORMAT_51CHN16;
        break;
    case 8:
        sound.format = AL_FORMAT_71CHN16;
        break;
    default:
        ov_clear(&oggFile);
        return sound;
    }
    sound.freq = static_cast<ALsizei>(info->rate);
    const auto size = static_cast<std::size_t>(ov_pcm_total(&oggFile, -1)) * channels * 2;
    sound.block = static_cast<char *>(std::malloc(size));
    int bitStream;
    while (sound.size < size) {
        const int ask = static_cast<int>(std::min<std::size_t>(size - sound.size, 32768));
        char *at = sound.block + sound.size;
        const long bytes = ov_read(&oggFile, at, ask, machineIsBigEndian(), 2, 1, &bitStream);
        if (bytes <= 0)
            break;
        // Reordered while the frames just read are still in the cache.
        if (channels == 6)
            reorder<0, 2, 1, 5, 3, 4>(at, static_cast<std::size_t>(bytes));
        else if (channels == 8)
            reorder<0, 2, 1, 7, 5, 6, 3, 4>(at, static_cast<std::size_t>(bytes));
        sound.size += static_cast<std::size_t>(bytes);
    }
    ov_clear(&oggFile);
    return sound;
}
