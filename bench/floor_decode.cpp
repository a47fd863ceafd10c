#include "floor_decode.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>

FloorSound floorDecode(const char *path) {
    FloorSound sound;
    OggVorbis_File oggFile;
    if (ov_fopen(path, &oggFile) != 0)
        return sound;
    const vorbis_info *info = ov_info(&oggFile, -1);
    sound.format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    sound.freq = static_cast<ALsizei>(info->rate);
    const auto size = static_cast<std::size_t>(ov_pcm_total(&oggFile, -1)) * info->channels * 2;
    sound.block = static_cast<char *>(std::malloc(size));
    int bitStream;
    long bytes = 1;
    while (sound.size < size && bytes > 0) {
        const int ask = static_cast<int>(std::min<std::size_t>(size - sound.size, 32768));
        bytes = ov_read(&oggFile, sound.block + sound.size, ask, 0, 2, 1, &bitStream);
        if (bytes > 0)
            sound.size += static_cast<std::size_t>(bytes);
    }
    ov_clear(&oggFile);
    return sound;
}
