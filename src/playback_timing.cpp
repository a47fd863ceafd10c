// SPDX-License-Identifier: MIT

#include "playback_timing.h"
#include "platform.h"

#include <algorithm>
#include <thread>

// The measurements behind each rule and figure here are in docs/playback.md, "At the
// start and the end of the sound", and for Wine in docs/windows.md, "The route through
// Wine's audio on a busy machine".

namespace {

// The start.
// A clock keeps pace while it stays within a period and a half of the steady clock:
// room for a late wake-up of the mixer, a step of more than one period, and a mixer
// that mixes a period ahead.
constexpr double lagPeriods = 1.5;
// A clock not known to have kept pace since the open runs once it has kept pace this
// long: Wine's pulse driver, behind a stream that PulseAudio holds, falls that far
// behind within five periods.
constexpr double steadyPeriods = 8;
// A clock that stands still this long after its first periods is a stream that the
// server holds with what it was given.
constexpr double standstillPeriods = 4;
// A clock that moves without keeping pace is given this long: a PulseAudio sink can
// hold a new stream for up to 2 s, and Wine's pulse driver then takes up to 0.4 s more
// to catch up.
constexpr Seconds longestStart{3.0};

// The watch.
// How often the wait looks at the device.
constexpr Seconds lookInterval{0.05};
// How long the device may stand still, its clock before the first periods or a
// source's offset while it plays, before the player asks whether it still opens:
// PulseAudio's null sink can hold a new stream at 0 for about 2 s.
constexpr Seconds stallLimit{4.0};

// The play-out.
// The output latency taken where the library cannot tell it.
constexpr Seconds unknownLatency{0.1};
// The longest wait for the output, so that a latency that a backend misreports cannot
// hold the program.
constexpr Seconds longestPlayOut{2.0};
// The source stops once the mixer has taken its last sample, up to one mixing period
// before the latency last read counts it.
constexpr Seconds playOutMargin{0.025};
// Once its stream has run dry, Wine's pulse driver puts up to its stream's target
// length of silence (three of its 10 ms periods) ahead of what it still holds.
constexpr Seconds wineRefill{0.03};

// The reading since which the device clock has kept pace, and whether that has been so
// since the open.
struct Pace {
    ClockReading since;
    bool sinceTheOpen;
};

bool keepsPace(const ClockReading &from, const ClockReading &to, Seconds period) {
    return std::chrono::abs(lagBetween(from, to)) <= lagPeriods * period;
}

// A clock that leaves the steady clock starts a new stretch. One that ran ahead has
// filled its output before starting it: where the clock moves only as the server takes
// samples, that is as good as keeping pace; where it runs on its own timer, it says
// nothing of the pace yet.
void keepTrack(Pace &pace, const ClockReading &step, Seconds period) {
    if (keepsPace(pace.since, step, period))
        return;
    const bool ranAhead = lagBetween(pace.since, step) < Seconds(0);
    pace.sinceTheOpen = pace.sinceTheOpen && ranAhead && !deviceClockRunsOnItsOwn();
    pace.since = step;
}

// A server's first mixing update may come before it has linked a new stream to its
// output, and drop what the stream gave it.
bool pastFirstPeriods(const ClockReading &step, const MixingPeriod &period) {
    return playedBy(step) >= 2 * period.shortest;
}

bool runs(const Pace &pace, const ClockReading &step, const MixingPeriod &period) {
    return pastFirstPeriods(step, period) &&
           (pace.sinceTheOpen || step.at - pace.since.at >= steadyPeriods * period.longest);
}

// Waits for the clock to move on, for as long as the device still opens; false once it
// is lost.
bool clockMovesOn(const OutputDevice &output, ClockReading &step) {
    for (Clock::time_point until = after(step.at, stallLimit);;
         until = after(Clock::now(), stallLimit)) {
        const ClockWait wait = nextClockStep(output, step, until);
        if (wait != ClockWait::StoodStill)
            return wait == ClockWait::Moved;
        if (!deviceStillOpens(output))
            return false;
    }
}

// Waits for the clock's next step; false once it stands still or the device is lost.
// Before its first periods, a clock that stands still is a stream that the server has
// not linked yet, waited for as long as the device still opens; after them, a stream
// that the server holds with what it was given, where what the source plays waits.
bool clockStepsOn(const OutputDevice &output, ClockReading &step, const MixingPeriod &period) {
    if (!pastFirstPeriods(step, period))
        return clockMovesOn(output, step);
    return nextClockStep(output, step, after(step.at, standstillPeriods * period.longest)) ==
           ClockWait::Moved;
}

// A latency at the end more than a period below that of a full output, which a device
// that keeps its output full cannot report: the server has held the stream back while
// libpulse's clock ran on, and the last samples are still to play.
bool serverHeldTheStream(const PlaybackWatch &watch) {
    return watch.latency < watch.startLatency - watch.period;
}

// What the play-out waits for, from its start: the wall clock, the device clock's
// mixing, and a margin after both.
struct PlayOutWait {
    Seconds byTheWallClock;
    Seconds mixed;
    Seconds margin;
};

// The output's latency, and as long again by the device clock less the period by which
// it steps, so that an output that falls behind keeps its last samples. Where the server
// held the stream, the latency read says nothing, and the clock alone goes by that of a
// full output. Under Wine the latency reads the buffer's length whatever it holds, and
// the clock can pass it a period early: the wait is the whole length by both clocks.
PlayOutWait playOutWait(const PlaybackWatch &watch) {
    const Seconds latency = std::clamp(watch.getSourcedv ? Seconds(watch.latency) : unknownLatency,
                                       Seconds(0), longestPlayOut);
    if (!watch.output.getInteger64 || watch.period <= 0)
        return {latency, Seconds(0), playOutMargin};
    const Seconds full(std::max(watch.startLatency, watch.latency));
    if (deviceClockRunsOnItsOwn())
        return {full, full, playOutMargin + wineRefill};
    if (serverHeldTheStream(watch))
        return {Seconds(0), full, playOutMargin};
    return {latency, latency - Seconds(watch.period), playOutMargin};
}

} // namespace

ClockReading letTheDeviceStart(const ClockReading &opened) {
    const OutputDevice output = currentOutput();
    const MixingPeriod period = mixingPeriod(output);
    if (!output.getInteger64 || period.longest <= Seconds(0))
        return opened;

    // The pace counts from the open on, over the decode and the upload. Under Wine a
    // clock that has already filled its output says nothing of it yet.
    Pace pace{opened, !deviceClockRunsOnItsOwn() || playedBy(opened) <= period.longest};
    ClockReading step = clockAndLatency(output);
    ALCint64SOFT fullLatency = opened.latency;
    const Clock::time_point giveUp = after(step.at, longestStart);
    do {
        fullLatency = std::max(fullLatency, step.latency);
        keepTrack(pace, step, period.longest);
    } while (!runs(pace, step, period) && step.at < giveUp && clockStepsOn(output, step, period));
    return {step.at, step.played, fullLatency};
}

PlaybackWatch watchPlayback(ALuint sourceID, const ClockReading &started) {
    PlaybackWatch watch;
    watch.sourceID = sourceID;
    watch.output = currentOutput();
    if (alIsExtensionPresent("AL_SOFT_source_latency"))
        watch.getSourcedv =
            reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT"));
    watch.period = mixingPeriod(watch.output).longest.count();
    // Until the first look reads it, the latency is that of a full output, so that a
    // sound that the mixer takes whole before the first look still plays out. The first
    // look comes at once, so that even a sound shorter than the interval learns it.
    watch.latency = static_cast<double>(started.latency) / 1e9;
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
        if (watch.startLatency < 0)
            watch.startLatency = std::max(offsetAndLatency[1], watch.latency);
        watch.latency = offsetAndLatency[1];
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
    if (!deviceStillOpens(watch.output))
        return true;
    watch.lastMove = now;
    return false;
}

void playOut(const PlaybackWatch &watch) {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = after(start, longestPlayOut);
    const PlayOutWait wait = playOutWait(watch);
    if (wait.mixed > Seconds(0))
        waitUntilMixed(watch.output, wait.mixed, deadline);
    std::this_thread::sleep_until(std::min(after(start, wait.byTheWallClock), deadline));
    std::this_thread::sleep_for(wait.margin);
}
