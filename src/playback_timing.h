// SPDX-License-Identifier: MIT

#pragma once

#include "al.h"
#include "openal_extensions.h"
#include "output_device.h"

// When the sound may start, what the player watches while it plays, and how long the
// device is left to play out before it is closed, by the device clock where the library
// has one (docs/playback.md, "At the start and the end of the sound").

// Returns once the device runs: once it has played its first two mixing periods, and
// its clock keeps pace with the steady clock, as it has since `opened` or for eight
// periods. Returns as well once the clock stands still after its first periods (a
// stream that the server holds with what it was given), once it has moved for 3 s
// without keeping pace, and once the device is lost; a clock that stands still before
// its first periods is waited for as long as the device still opens. The reading
// returned carries the largest latency read since the open: that of a full output.
ClockReading letTheDeviceStart(const ClockReading &opened);

// What the wait learns of the device and the source while the source plays.
struct PlaybackWatch {
    ALuint sourceID = 0;
    OutputDevice output;
    LPALGETSOURCEDVSOFT getSourcedv = nullptr; // null without AL_SOFT_source_latency
    double period = 0; // seconds of one mixing period at the most, 0 if the library does not tell
    Clock::time_point lastLook;
    Clock::time_point lastMove; // when the source's offset last moved on
    double offset = -1;
    double latency = 0;       // the output latency as last read, that of the start until then
    double startLatency = -1; // the greater of the start's and the first look's; -1 until then
};

// Begins the watch of a source that has just been started.
PlaybackWatch watchPlayback(ALuint sourceID, const ClockReading &started);

// True once the device has been lost, or has stopped taking samples from a source that
// has not stopped and can no longer be opened; a device that still opens is paused, and
// is waited for. Looks at the device only now and then, so that the wait around it stays
// a tight loop, and always once the source reads AL_STOPPED, since a lost device stops
// its sources too.
bool deviceLost(PlaybackWatch &watch, ALint state);

// After the source has stopped, waits until the device has played what it was given:
// the mixer has taken the last sample, but the output still holds its latency's worth.
// Waits 2 s at the most, and then a margin of 25 to 55 ms.
void playOut(const PlaybackWatch &watch);
