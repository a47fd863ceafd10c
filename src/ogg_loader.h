// SPDX-License-Identifier: MIT

#pragma once

#include "byte_array.h"

#include "al.h"

#include <cstddef>

// Decodes the whole Ogg Vorbis file at path as signed 16-bit PCM in the machine's own
// byte order, appended to bufferData, and sets the OpenAL format and the rate that
// describe it. Returns only on success: on any failure it writes one line to stderr and
// ends the process with status -1. Needs the OpenAL context current, whose formats it asks for.
void loadOggFile(const char *path, ByteArray &bufferData, ALenum &format, ALsizei &freq);

// What the loader must know of OpenAL: the most bytes that one buffer takes, and
// whether the multichannel formats of AL_EXT_MCFORMATS exist.
struct OpenALLimits {
    std::size_t maxBytes;
    bool multichannelFormats;
};

// loadOggFile with these limits given rather than asked of OpenAL.
void loadOggFile(const char *path, ByteArray &bufferData, ALenum &format, ALsizei &freq,
                 const OpenALLimits &limits);
