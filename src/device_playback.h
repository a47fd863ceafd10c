// SPDX-License-Identifier: MIT

#pragma once

#include "al.h"
#include "alc.h"
#include "byte_array.h"
#include "openal_extensions.h"

#include <chrono>

// What playing on a real output device takes beyond OpenAL 1.1: an upload that keeps
// one copy of the sound, source settings that keep the sound as decoded, noticing a
// device that has gone (and one that is only paused), and letting the device play out
// what it holds before it is closed. Each uses an OpenAL Soft extension when the
// library offers it, and keeps OpenAL's defaults when it does not.

// Puts the whole sound into the buffer in one upload. Where the library can play a
// buffer from the caller's memory (AL_EXT_STATIC_BUFFER), the bytes are handed over in
// place rather than copied, so that the sound is in memory once; they must then stay
// where they are, unchanged, until the buffer is deleted. Elsewhere they are copied.
void uploadSound(ALuint bufferID, ALenum format, void *data, ALsizei size, ALsizei freq);

// Keeps a mono or stereo sound as decoded when the library has turned HRTF on, as
// OpenAL Soft does by itself for a sink that says it is headphones, or when the user's
// configuration asks for it: HRTF would filter the sound as if it came from around the
// head, and 1.19 keeps a configured HRTF on whatever the program asks. Stereo goes
// straight to the two outputs. A mono source never does, so a mono sound is spread in
// place into equal stereo frames, played at the level that a stereo device without HRTF
// gives it; format then says so. Called before the upload, with the source unplayed.
void bypassHrtf(ALuint sourceID, ByteArray &bufferData, ALenum &format);

// Plays each channel of a multichannel format on its own speaker, the LFE included:
// OpenAL Soft 1.24 mixes surround devices through an ambisonic path that drops the
// LFE of a source, unless the source sends its channels straight to the speakers.
void keepEverySpeaker(ALuint sourceID, ALenum format);

// Resamples a sound whose rate is not the device's with the library's best
// band-limited resampler rather than its default, which is built for game effects.
void resampleAtBestQuality(ALuint sourceID, ALsizei freq);

// A reading of the device clock (ALC_SOFT_device_clock): when it was taken, the
// nanoseconds that the device had played by then, and the latency of its output then;
// both 0 where the library has no clock.
struct ClockReading {
    std::chrono::steady_clock::time_point at;
    ALCint64SOFT played = 0;
    ALCint64SOFT latency = 0;
};

// Read just after the device has opened: from then on it plays silence while the file
// decodes, and how its clock keeps pace over that time tells whether it takes what it
// is given.
ClockReading readTheDeviceClock();

// Returns once the device runs: once it has played two mixing periods, since a sound
// server may drop what a new stream gives it before it has linked the stream to its
// output (OpenAL Soft 1.24 on PipeWire lost the first period in 8 runs of 36), and once
// its clock keeps pace with the steady clock. Wine's pulse driver (8.0) goes on taking
// periods, at two thirds of the pace, while PulseAudio holds its stream, and drops the
// oldest once it holds two buffers of them. A device whose clock has kept pace since it
// opened runs already, however short the decode, and so does one that filled its output
// ahead of time where the clock moves only as the server takes samples; one that fell
// behind, or filled its output ahead where the clock runs on its own (Wine's), is
// watched for eight periods more. A clock that stands still is a stream that the server
// holds with what it was given (PulseAudio holds a new stream while its sink plays out
// what it had rendered ahead, and a suspended sink holds it for as long as it is
// suspended): what the source plays waits there, and the playback's watch waits for it.
// A clock that moves without keeping pace is given 3 s, and a device that is lost ends
// the wait. Returns the last reading, with the largest latency read since the open: that
// of a full output, which the play-out needs (a backend may read a latency before it has
// filled its output, and libpulse's falls to next to nothing while the server holds a
// stream).
ClockReading letTheDeviceStart(const ClockReading &opened);

// The output device, and what the library can tell of it beyond OpenAL 1.1.
struct WatchedDevice {
    ALCdevice *device = nullptr;
    LPALCGETINTEGER64VSOFT getInteger64 = nullptr; // null without ALC_SOFT_device_clock
    bool reportsDisconnect = false;                // ALC_EXT_disconnect
};

// What the wait learns of the device while the source plays.
struct PlaybackWatch {
    ALuint sourceID = 0;
    WatchedDevice output;
    LPALGETSOURCEDVSOFT getSourcedv = nullptr; // null without AL_SOFT_source_latency
    double period = 0; // seconds of one mixing period, 0 if the library does not tell
    std::chrono::steady_clock::time_point lastLook;
    std::chrono::steady_clock::time_point lastMove;
    double offset = -1;
    double latency = 0;       // seconds of output latency, as last read while playing
    double fullLatency = 0;   // the same, of a full output, as read by the start
    double startLatency = -1; // the greater of that and the latency at the first look
};

PlaybackWatch watchPlayback(ALuint sourceID, const ClockReading &started);

// True once the device has been lost, or has stopped taking samples from a source that
// has not stopped and can no longer be opened: a device that still opens is paused, and
// is waited for. Once a device has failed to open, JACK's library (jackd2 1.9.21 and
// 1.9.22) crashes when it stops the client whose server has died, so a lost device is
// best left unclosed. Looks at the device only now and then, so that the wait around it
// stays a tight loop, and always once the source reads AL_STOPPED, since a lost device
// stops its sources too.
bool deviceLost(PlaybackWatch &watch, ALint state);

// After the source has stopped, waits until the device has played what it was given:
// the mixer has taken the last sample, but the output still holds its latency's worth.
void playOut(const PlaybackWatch &watch);
