// SPDX-License-Identifier: MIT

#include "device_playback.h"
#include "platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A device keeps pace while its clock neither falls behind the steady clock nor runs
// ahead of it by more than a period and a half, which leaves room for a late wake-up of
// the mixer, for steps of more than one period, and for a mixer that mixes a period
// before its time. Wine's pulse driver, at two thirds of the pace while PulseAudio holds
// its stream, falls behind that far within five periods; a device that is not known to
// have kept pace since it opened is watched for eight. A clock that stands still for four
// periods is held. A clock that moves without keeping pace is given 3 s: a PulseAudio
// sink can hold a new stream for up to 2 s (a null sink behind what it rendered ahead
// while idle), and Wine's pulse driver then takes up to 0.4 s more to catch up.
constexpr double lagPeriods = 1.5;
constexpr double steadyPeriods = 8;
constexpr double standstillPeriods = 4;
constexpr Seconds longestStart{3.0};
// How often the wait looks at the device, how long the offset of a source that has not
// stopped may stand still before the wait asks whether the device is still there
// (PulseAudio's null sink can hold a new stream at 0 for about 2 s), and how long the
// output is given to play out when the library cannot tell its latency. The longest
// play-out is bounded as well, so that a latency misreported by a backend cannot hold the
// program.
constexpr Seconds lookInterval{0.05};
constexpr Seconds stallLimit{4.0};
constexpr Seconds unknownLatency{0.1};
constexpr Seconds longestPlayOut{2.0};
// The source stops once the mixer has taken its last sample, up to one mixing period
// before the output latency that was last read counts it.
constexpr Seconds playOutMargin{0.025};
// After its stream ran dry, Wine's pulse driver puts up to its stream's target length of
// silence (three of its 10 ms periods) ahead of what it still holds.
constexpr Seconds wineRefill{0.03};

// The gain of OpenAL Soft's stereo mix (1.19 and 1.24 alike) for a mono source straight
// ahead of the listener: half of the omnidirectional part plus 0.0552 of the front one,
// which is sqrt(3) there. About 0.596, or -4.5 dB.
constexpr ALfloat centreGain = 0.5f + 5.52305643e-2f * 1.7320508f;

ALCdevice *currentDevice() {
    return alcGetContextsDevice(alcGetCurrentContext());
}

// True while the library can still open the device that it plays on, so that the server
// behind it is there. A source whose offset stands still reads the same to the library
// whether the sink is paused (a suspended PulseAudio sink) or the server has died where
// the backend does not notice it (PipeWire with OpenAL Soft 1.24, JACK): the device stays
// connected, and the device clock and the latency stand still as well. Opening the device
// once more tells them apart: a dead server refuses it at once, a paused one takes it.
bool deviceStillOpens(ALCdevice *device) {
    const char *name = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT")
                           ? alcGetString(device, ALC_ALL_DEVICES_SPECIFIER)
                           : alcGetString(device, ALC_DEVICE_SPECIFIER);
    // The library may reuse the string on the next call.
    const std::string copy = name ? name : "";
    ALCdevice *again = alcOpenDevice(name ? copy.c_str() : nullptr);
    if (!again) {
        alcGetError(nullptr);
        return false;
    }
    alcCloseDevice(again);
    return true;
}

WatchedDevice watchedDevice(ALCdevice *device) {
    WatchedDevice output{device, nullptr,
                         alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE};
    if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
        output.getInteger64 = reinterpret_cast<LPALCGETINTEGER64VSOFT>(
            alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    return output;
}

// The device clock (ALC_SOFT_device_clock): the nanoseconds that the device has played
// since it opened. It moves on in steps, one mixing period or more at a time.
ALCint64SOFT nanosecondsPlayed(const WatchedDevice &output) {
    ALCint64SOFT played = 0;
    output.getInteger64(output.device, ALC_DEVICE_CLOCK_SOFT, 1, &played);
    return played;
}

// The clock and the latency of the device's output, read together.
ClockReading clockAndLatency(const WatchedDevice &output) {
    ALCint64SOFT values[2] = {0, 0};
    if (output.getInteger64)
        output.getInteger64(output.device, ALC_DEVICE_CLOCK_LATENCY_SOFT, 2, values);
    return {Clock::now(), values[0], values[1]};
}

// True once the library reports the device as disconnected (ALC_EXT_disconnect).
bool reportsLost(const WatchedDevice &output) {
    ALCint connected = ALC_TRUE;
    if (output.reportsDisconnect)
        alcGetIntegerv(output.device, ALC_CONNECTED, 1, &connected);
    return connected == ALC_FALSE;
}

enum class ClockWait { Moved, StoodStill, Lost };

// Waits for the clock to move on from the last step, and makes that the new step; stops
// waiting when the device reports that it is lost, or once `until` has passed.
ClockWait nextClockStep(const WatchedDevice &output, ClockReading &step, Clock::time_point until) {
    for (;;) {
        if (const ClockReading now = clockAndLatency(output); now.played != step.played) {
            step = now;
            return ClockWait::Moved;
        }
        if (reportsLost(output))
            return ClockWait::Lost;
        if (Clock::now() >= until)
            return ClockWait::StoodStill;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Clock::time_point after(Clock::time_point from, Seconds seconds) {
    return from + std::chrono::duration_cast<Clock::duration>(seconds);
}

// How far the clock has fallen behind the steady clock from one step to another.
Seconds lagBetween(const ClockReading &from, const ClockReading &to) {
    return (to.at - from.at) - Seconds(static_cast<double>(to.played - from.played) / 1e9);
}

// Waits until the device has mixed `seconds` more than it had, or until the deadline.
void waitUntilMixed(const WatchedDevice &output, Seconds seconds, Clock::time_point deadline) {
    const ALCint64SOFT taken =
        nanosecondsPlayed(output) + static_cast<ALCint64SOFT>(seconds.count() * 1e9);
    while (nanosecondsPlayed(output) < taken && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The place of a resampler in OpenAL Soft's list: sinc resamplers by their order
// ("23rd order Sinc"), and at one order the exact one before its "fast" variant.
// Others are not band-limited and never chosen.
int resamplerRank(const char *name) {
    if (!std::strstr(name, "Sinc"))
        return 0;
    const long order = std::strtol(name, nullptr, 10);
    return static_cast<int>(2 * order + (std::strstr(name, "fast") ? 0 : 1));
}

} // namespace

void uploadSound(ALuint bufferID, ALenum format, void *data, ALsizei size, ALsizei freq) {
    const auto bufferDataStatic =
        alIsExtensionPresent("AL_EXT_STATIC_BUFFER")
            ? reinterpret_cast<PFNALBUFFERDATASTATICPROC>(alGetProcAddress("alBufferDataStatic"))
            : nullptr;
    if (bufferDataStatic)
        bufferDataStatic(static_cast<ALint>(bufferID), format, data, size, freq);
    else
        alBufferData(bufferID, format, data, size, freq);
}

void bypassHrtf(ALuint sourceID, ByteArray &bufferData, ALenum &format) {
    ALCdevice *device = currentDevice();
    ALCint hrtf = ALC_FALSE;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtf);
    if (hrtf != ALC_TRUE || !alIsExtensionPresent("AL_SOFT_direct_channels"))
        return;

    // From the last frame down, so that no sample is overwritten before it is copied. A
    // sound too large to double keeps the filter.
    if (format == AL_FORMAT_MONO16) {
        const std::size_t size = bufferData.size;
        if (size > std::size_t{std::numeric_limits<ALsizei>::max()} / 2 ||
            !extendBytes(bufferData, size))
            return;
        auto *samples = reinterpret_cast<std::int16_t *>(bufferData.data);
        for (std::size_t i = size / 2; i-- > 0;)
            samples[2 * i] = samples[2 * i + 1] = samples[i];
        format = AL_FORMAT_STEREO16;
        alSourcef(sourceID, AL_GAIN, centreGain);
    }
    if (format == AL_FORMAT_STEREO16)
        alSourcei(sourceID, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

void keepEverySpeaker(ALuint sourceID, ALenum format) {
    // Mono and stereo sources keep OpenAL's defaults. Without the remix extension, direct
    // channels would drop a channel that the device lacks, so a library that cannot remix
    // them is left to its own mix, which carries the LFE in those versions.
    if (format == AL_FORMAT_MONO16 || format == AL_FORMAT_STEREO16)
        return;
    if (alIsExtensionPresent("AL_SOFT_direct_channels_remix"))
        alSourcei(sourceID, AL_DIRECT_CHANNELS_SOFT, AL_REMIX_UNMATCHED_SOFT);
}

void resampleAtBestQuality(ALuint sourceID, ALsizei freq) {
    ALCint deviceRate = 0;
    alcGetIntegerv(currentDevice(), ALC_FREQUENCY, 1, &deviceRate);
    if (deviceRate == freq || !alIsExtensionPresent("AL_SOFT_source_resampler"))
        return;
    const auto getStringi =
        reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    if (!getStringi)
        return;

    // The list and its order differ between versions, so the resampler is found by name.
    ALint best = -1;
    int bestRank = 0;
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    for (ALint i = 0; i < count; ++i) {
        const char *name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
        if (const int rank = name ? resamplerRank(name) : 0; rank > bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    if (best >= 0)
        alSourcei(sourceID, AL_SOURCE_RESAMPLER_SOFT, best);
}

ClockReading readTheDeviceClock() {
    return clockAndLatency(watchedDevice(currentDevice()));
}

ClockReading letTheDeviceStart(const ClockReading &opened) {
    const WatchedDevice output = watchedDevice(currentDevice());
    ALCint periodsPerSecond = 0;
    alcGetIntegerv(output.device, ALC_REFRESH, 1, &periodsPerSecond);
    if (!output.getInteger64 || periodsPerSecond <= 0)
        return opened;

    // The pace is measured from the open on, over the decode and the upload, and from a
    // reading anew whenever the clock leaves it. A clock that is ahead has filled its
    // output before it starts it: a clock that moves only as the server takes samples is
    // still as good as one that kept pace, while one that runs on its own says nothing
    // of its pace yet.
    // ALC_REFRESH is the rate over a period's frames, rounded down (46 for 1024 frames at
    // 48 kHz): a period is longer than 1/(refresh + 1) s, and two are counted from there,
    // since two counted as 2/refresh s could take a third.
    const Seconds period(1.0 / periodsPerSecond);
    const ALCint64SOFT twoPeriods = 2 * ALCint64SOFT{1000000000} / (periodsPerSecond + 1);
    const bool runsOnItsOwn = deviceClockRunsOnItsOwn();
    ClockReading from = opened;
    bool keptPaceSinceOpen =
        !runsOnItsOwn || Seconds(static_cast<double>(opened.played) / 1e9) <= period;
    ClockReading step = clockAndLatency(output);
    ALCint64SOFT fullLatency = opened.latency;
    const Clock::time_point begin = step.at;
    Clock::time_point asked = step.at;
    for (;;) {
        fullLatency = std::max(fullLatency, step.latency);
        if (const Seconds lag = lagBetween(from, step);
            std::chrono::abs(lag) > lagPeriods * period) {
            from = step;
            keptPaceSinceOpen = keptPaceSinceOpen && lag < Seconds(0) && !runsOnItsOwn;
        }
        if (step.played >= twoPeriods &&
            (keptPaceSinceOpen || step.at - from.at >= steadyPeriods * period))
            break;
        if (step.at - begin >= longestStart)
            break;

        // Before its first periods, a clock that stands still is a stream that the server
        // has not linked yet, waited for as long as the device still opens.
        const bool pastFirstPeriods = step.played >= twoPeriods;
        const ClockWait wait =
            nextClockStep(output, step,
                          pastFirstPeriods ? after(step.at, standstillPeriods * period)
                                           : after(asked, stallLimit));
        if (wait == ClockWait::Lost || (wait == ClockWait::StoodStill && pastFirstPeriods))
            break;
        if (wait == ClockWait::StoodStill) {
            if (!deviceStillOpens(output.device))
                break;
            asked = Clock::now();
        }
    }
    return {step.at, step.played, fullLatency};
}

PlaybackWatch watchPlayback(ALuint sourceID, const ClockReading &started) {
    PlaybackWatch watch;
    watch.sourceID = sourceID;
    // Until the first look reads it, the latency is that of a full output, so that a
    // sound that the mixer takes whole before the first look (a short one, on an output
    // that the server empties ahead of time) still plays out.
    watch.fullLatency = static_cast<double>(started.latency) / 1e9;
    watch.latency = watch.fullLatency;
    watch.output = watchedDevice(currentDevice());
    if (alIsExtensionPresent("AL_SOFT_source_latency"))
        watch.getSourcedv =
            reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT"));
    ALCint periodsPerSecond = 0;
    alcGetIntegerv(watch.output.device, ALC_REFRESH, 1, &periodsPerSecond);
    if (periodsPerSecond > 0)
        watch.period = 1.0 / periodsPerSecond;
    // The first look comes at once, so that even a sound shorter than the interval
    // learns the latency.
    watch.lastMove = Clock::now();
    return watch;
}

bool deviceLost(PlaybackWatch &watch, ALint state) {
    const Clock::time_point now = Clock::now();
    if (state != AL_STOPPED && now - watch.lastLook < lookInterval)
        return false;
    watch.lastLook = now;

    if (reportsLost(watch.output))
        return true;
    if (state == AL_STOPPED)
        return false;

    // Some backends report less latency once the source has stopped, so it is read here.
    double offset = 0;
    if (watch.getSourcedv) {
        ALdouble offsetAndLatency[2] = {0, 0};
        watch.getSourcedv(watch.sourceID, AL_SEC_OFFSET_LATENCY_SOFT, offsetAndLatency);
        offset = offsetAndLatency[0];
        watch.latency = offsetAndLatency[1];
        if (watch.startLatency < 0)
            watch.startLatency = std::max(watch.latency, watch.fullLatency);
    } else {
        ALfloat seconds = 0;
        alGetSourcef(watch.sourceID, AL_SEC_OFFSET, &seconds);
        offset = seconds;
    }
    if (offset != watch.offset) {
        watch.offset = offset;
        watch.lastMove = now;
    }
    if (now - watch.lastMove <= stallLimit)
        return false;
    // A paused sink is waited out, however long, and asked again after each stallLimit.
    if (!deviceStillOpens(watch.output.device))
        return true;
    watch.lastMove = now;
    return false;
}

void playOut(const PlaybackWatch &watch) {
    // The device clock counts what the device has mixed, and it moves on only as its
    // output takes samples; the latency is the library's figure for the output, which
    // some backends compute rather than measure (OpenAL Soft 1.19 on JACK reads the same
    // whatever the server does). An output held up keeps the last samples for as long,
    // and a wait by the wall clock alone ended before they had played: on two cores,
    // PipeWire's JACK had played 20 ms of a 60 ms sound when the device closed. So the
    // wait lasts the latency last read and until the clock has moved on by as much, less
    // the period by which it steps, which it does within the latency where the output
    // keeps pace; then the margin.
    //
    // While the device keeps its output full, the latency stays within a period of what it
    // was before the start or when the source started, whichever read more (a source
    // that starts late in a hold first reads the guess below). Far less than that is
    // libpulse's guess, not the server's: a PulseAudio sink that rendered ahead before the stream
    // came (a null sink with rewinds renders 2 s ahead when idle) holds the new stream back,
    // libpulse's clock runs on all the same, and the latency reads next to nothing until the stream
    // has played as long as it was held. There the wait lasts until the clock has moved on
    // by the starting latency: the server has then taken the last sample, and the margin
    // lets it play.
    // Under Wine the latency reads the buffer's size whatever the buffer holds, and the
    // driver takes samples only as its timer runs, which a stalled Wine server holds up
    // (its pulse driver signals each period through it): there the clock must move on by
    // the whole latency, since a wait that ended sooner left the last samples in the
    // buffer when the Wine server stalled over it, and never in less than the latency by
    // the wall clock, since the clock can pass it up to a period early; and its margin
    // covers the silence that the driver puts ahead of them once the stall has run its
    // stream dry.
    const auto start = Clock::now();
    const Clock::time_point deadline = after(start, longestPlayOut);
    const bool byTheClock = watch.output.getInteger64 && watch.period > 0;
    const bool heldBack = watch.latency < watch.startLatency - watch.period;
    const bool underWine = deviceClockRunsOnItsOwn();
    if (byTheClock && (heldBack || underWine)) {
        const Seconds latency(std::max(watch.startLatency, watch.latency));
        waitUntilMixed(watch.output, latency, deadline);
        if (underWine) {
            std::this_thread::sleep_until(std::min(after(start, latency), deadline));
            std::this_thread::sleep_for(playOutMargin + wineRefill);
        } else {
            std::this_thread::sleep_for(playOutMargin);
        }
        return;
    }
    const Seconds latency = std::clamp(watch.getSourcedv ? Seconds(watch.latency) : unknownLatency,
                                       Seconds(0), longestPlayOut);
    if (byTheClock)
        waitUntilMixed(watch.output, latency - Seconds(watch.period), deadline);
    std::this_thread::sleep_until(after(start, latency));
    std::this_thread::sleep_for(playOutMargin);
}
