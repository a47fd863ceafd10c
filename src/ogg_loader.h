#pragma once

#include "al.h"

#include <vector>

// Decodes the whole Ogg Vorbis file at path as signed 16-bit little-endian PCM,
// appended to bufferData, and sets the OpenAL format and the rate that describe it.
// Returns only on success: on any failure it writes one line to stderr and ends
// the process with status -1.
void loadOggFile(const char *path, std::vector<char> &bufferData, ALenum &format, ALsizei &freq);
