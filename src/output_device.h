// SPDX-License-Identifier: MIT

#pragma once

#include "alc.h"
#include "openal_extensions.h"

#include <chrono>

// The output device as the player watches it, beyond OpenAL 1.1: its clock and the
// latency of its output (ALC_SOFT_device_clock), the waits on that clock, and whether
// the device is still there. Without the extensions a device has no clock, reads as
// never lost and is never waited on.

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The device of the current context, and what the library can tell of it.
struct OutputDevice {
    ALCdevice *device = nullptr;
    LPALCGETINTEGER64VSOFT getInteger64 = nullptr; // null without ALC_SOFT_device_clock
    bool reportsDisconnect = false;                // ALC_EXT_disconnect
};

OutputDevice currentOutput();

// The length of one mixing period, within a frame's time. ALC_REFRESH is the device's
// rate over a period's frames, rounded down (46 for 1024 frames at 48 kHz), so a period
// lasts more than 1/(refresh + 1) s and at most 1/refresh s. Both are 0 where the
// library does not tell.
struct MixingPeriod {
    Seconds shortest{0};
    Seconds longest{0};
};

MixingPeriod mixingPeriod(const OutputDevice &output);

// A reading of the device clock: when it was taken, the nanoseconds that the device had
// played by then (it moves on in steps, one mixing period or more at a time), and the
// latency of its output then, both read together; both 0 where there is no clock.
struct ClockReading {
    Clock::time_point at;
    ALCint64SOFT played = 0;
    ALCint64SOFT latency = 0;
};

ClockReading clockAndLatency(const OutputDevice &output);

// The clock of the current context's device. Read just after the open: from then on
// the device plays silence while the file decodes, and how its clock keeps pace over
// that time tells whether it takes what it is given.
ClockReading readTheDeviceClock();

Seconds playedBy(const ClockReading &reading);

// How far the clock has fallen behind the steady clock from one reading to another;
// negative where it has run ahead.
Seconds lagBetween(const ClockReading &from, const ClockReading &to);

enum class ClockWait { Moved, StoodStill, Lost };

// Waits for the clock to move on from the reading `step`, and makes the new reading the
// step; stops waiting once the device reports that it is lost, or once `until` has passed.
ClockWait nextClockStep(const OutputDevice &output, ClockReading &step, Clock::time_point until);

// Waits until the device has mixed `seconds` more than it had, or until the deadline.
void waitUntilMixed(const OutputDevice &output, Seconds seconds, Clock::time_point deadline);

// True once the library reports the device disconnected (ALC_EXT_disconnect).
bool reportsLost(const OutputDevice &output);

// True while the library can still open the device once more, so that the server behind
// it is there. A paused sink and a dead server that the backend does not notice read the
// same to every value that OpenAL reports; a dead server refuses the open at once, a
// paused one takes it (docs/playback.md, "At the start and the end of the sound").
bool deviceStillOpens(const OutputDevice &output);

Clock::time_point after(Clock::time_point from, Seconds seconds);
