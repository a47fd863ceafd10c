#pragma once

#include <string>

// A stereo 44.1 kHz Ogg Vorbis file of the given length in the folder, encoded on first
// use and kept: a few slowly beating tones over a little noise, so that the decoder
// works as hard as on music.
std::string benchFile(const std::string &folder, int minutes);
