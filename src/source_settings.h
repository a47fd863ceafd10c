// SPDX-License-Identifier: MIT

#pragma once

#include "al.h"
#include "byte_array.h"

// What the buffer and the source are given so that the sound plays as decoded, beyond
// OpenAL 1.1. Each setting uses an OpenAL Soft extension where the library has it, and
// keeps OpenAL's default where it does not (docs/playback.md, "How files are played").

// Sets the unplayed source up for the decoded sound: no HRTF over a mono or stereo
// sound, every channel of a multichannel one on its own speaker, and the library's best
// resampler where the rate is not the device's. Called after the load and before the
// upload, since under HRTF a mono sound is spread into stereo frames in place, and
// format then says so.
void setUpTheSource(ALuint sourceID, ByteArray &bufferData, ALenum &format, ALsizei freq);

// Puts the whole sound into the buffer in one upload. Where the library can play a
// buffer from the caller's memory (AL_EXT_STATIC_BUFFER), the bytes are handed over in
// place rather than copied, so that the sound is in memory once; they must then stay
// where they are, unchanged, until the buffer is deleted. Elsewhere they are copied.
void uploadSound(ALuint bufferID, ALenum format, void *data, ALsizei size, ALsizei freq);
