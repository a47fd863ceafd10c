#pragma once

#include "al.h"

#include <cstddef>

// The floor of the load: decodes the Ogg Vorbis file at path straight into one block of
// exactly the size that ov_pcm_total announces, which the caller frees. Null when the
// file does not open.
struct FloorSound {
    char *block = nullptr;
    std::size_t size = 0;
    ALenum format = 0;
    ALsizei freq = 0;
};
FloorSound floorDecode(const char *path);
