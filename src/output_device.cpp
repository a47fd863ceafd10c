// SPDX-License-Identifier: MIT

#include "output_device.h"

#include <string>
#include <thread>

namespace {

// The device clock alone: the nanoseconds that the device has played since it opened.
ALCint64SOFT nanosecondsPlayed(const OutputDevice &output) {
    ALCint64SOFT played = 0;
    // Calls the pointer unchecked, so callers must first know that getInteger64 is not null;
    // playOutWait asks for mixing only where it is set.
    output.getInteger64(output.device, ALC_DEVICE_CLOCK_SOFT, 1, &played);
    return played;
}

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

OutputDevice currentOutput() {
    ALCdevice *device = alcGetContextsDevice(alcGetCurrentContext());
    OutputDevice output{device, nullptr,
                        alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE};
    // Without the extension getInteger64 stays null, which clockAndLatency takes as no clock.
    if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
        output.getInteger64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
            alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    return output;
}

MixingPeriod mixingPeriod(const OutputDevice &output) {
    ALCint refresh = 0;
    alcGetIntegerv(output.device, ALC_REFRESH, 1, &refresh);
    // A rate of 0 would divide by zero below; both lengths stay 0 instead.
    if (refresh <= 0)
        return {};
    return {Seconds(1.0 / (refresh + 1)), Seconds(1.0 / refresh)};
}

ClockReading clockAndLatency(const OutputDevice &output) {
    ALCint64SOFT values[2] = {0, 0};
    if (output.getInteger64)
        output.getInteger64(output.device, ALC_DEVICE_CLOCK_LATENCY_SOFT, 2, values);
    // The time is taken after the device has answered, so a slow query cannot make the reading
    // look older than its values.
    return {Clock::now(), values[0], values[1]};
}

ClockReading readTheDeviceClock() {
    return clockAndLatency(currentOutput());
}

Seconds playedBy(const ClockReading &reading) {
    return Seconds(static_cast<double>(reading.played) / 1e9);
}

// With 100 ms gone on the steady clock and 80 ms played, the lag is 20 ms.
Seconds lagBetween(const ClockReading &from, const ClockReading &to) {
    return (to.at - from.at) - (playedBy(to) - playedBy(from));
}

ClockWait nextClockStep(const OutputDevice &output, ClockReading &step, Clock::time_point until) {
    for (;;) {
        // The clock is read before the deadline is checked, so a step is still reported when
        // `until` has already passed. On the other results `step` keeps its old reading.
        if (const ClockReading now = clockAndLatency(output); now.played != step.played) {
            step = now;
            return ClockWait::Moved;
        }
        if (reportsLost(output))
            return ClockWait::Lost;
        if (Clock::now() >= until)
            return ClockWait::StoodStill;
        pause();
    }
}

void waitUntilMixed(const OutputDevice &output, Seconds seconds, Clock::time_point deadline) {
    // The target is fixed once, from the clock at the call: 0.02 s adds 20,000,000 ns. The
    // deadline ends the wait if the clock stops.
    const ALCint64SOFT mixed =
        nanosecondsPlayed(output) + static_cast<ALCint64SOFT>(seconds.count() * 1e9);
    while (nanosecondsPlayed(output) < mixed && Clock::now() < deadline)
        pause();
}

bool reportsLost(const OutputDevice &output) {
    ALCint connected = ALC_TRUE;
    if (output.reportsDisconnect)
        alcGetIntegerv(output.device, ALC_CONNECTED, 1, &connected);
    return connected == ALC_FALSE;
}

bool deviceStillOpens(const OutputDevice &output) {
    const char *name = alcIsExtensionPresent(output.device, "ALC_ENUMERATE_ALL_EXT")
                           ? alcGetString(output.device, ALC_ALL_DEVICES_SPECIFIER)
                           : alcGetString(output.device, ALC_DEVICE_SPECIFIER);
    // The library may reuse the string on the next call.
    const std::string copy = name ? name : "";
    // A null name asks for the default device.
    ALCdevice *again = alcOpenDevice(name ? copy.c_str() : nullptr);
    if (!again) {
        // A failed open leaves its error on the null device; reading it clears it for later
        // checks.
        alcGetError(nullptr);
        return false;
    }
    alcCloseDevice(again);
    return true;
}

Clock::time_point after(Clock::time_point from, Seconds seconds) {
    // Seconds counts in double, so the cast is needed to get back to the clock's whole ticks.
    return from + std::chrono::duration_cast<Clock::duration>(seconds);
}
