#pragma once

#include "al.h"

#include <cstddef>

// The floor of the load: decodes the Ogg Vorbis file at path straight into one block of
// exactly the size that ov_pcm_total announces, which the caller frees, and reorders
// 5.1 and 7.1 frames in place from the Vorbis channel order into that of the OpenAL
// format. Null when the file does not open or has a channel count it does not know.
struct FloorSound {
    char *block = nullptr;
    std::size_t size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
};
FloorSound floorDecode(const char *path);
