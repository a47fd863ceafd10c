// oggplay on the sound servers of a desktop, each started by the tests on a null sink (or
// jackd's dummy driver) and reached through each OpenAL Soft backend that can: every
// sample reaches the sink, to the last; a server that dies or is not there at all is
// reported, a sink suspended for long is not.
#include "library_log.h"
#include "ogg_fixtures.h"
#include "player_fixture.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A server and the OpenAL Soft backend that reaches it.
struct Route {
    const char *name;
    ServerKind server;
    const char *driver;
    // How long after the server's death oggplay may take to tell: at once where OpenAL
    // Soft reports the loss (pulse, and ALSA's pulse plugin), within oggplay's 4 s bound
    // on an offset that stands still, plus a margin, where the backend never does.
    double lossSeconds;
};

const Route routes[] = {
    {"PulseAudio", ServerKind::PulseAudio, "pulse", 1.5},
    {"PulseAudioAlsa", ServerKind::PulseAudio, "alsa", 1.5},
    {"Jack", ServerKind::Jack, "jack", 6},
    {"PipeWire", ServerKind::PipeWire, "pipewire", 6},
    {"PipeWirePulse", ServerKind::PipeWire, "pulse", 1.5},
    {"PipeWireAlsa", ServerKind::PipeWire, "alsa", 6},
    {"PipeWireJack", ServerKind::PipeWire, "jack", 6},
};

const Route &routeNamed(const std::string &name) {
    return *std::find_if(std::begin(routes), std::end(routes),
                         [&](const Route &route) { return route.name == name; });
}

std::vector<Route> routesTo(ServerKind server) {
    std::vector<Route> to;
    std::copy_if(std::begin(routes), std::end(routes), std::back_inserter(to),
                 [&](const Route &route) { return route.server == server; });
    return to;
}

void PrintTo(const Route &route, std::ostream *os) {
    *os << route.name;
}

std::string routeName(const testing::TestParamInfo<Route> &info) {
    return info.param.name;
}

// Runs oggplay on a server of the test's own, through OpenAL Soft's backend for it, at
// the sink's rate in 16-bit samples: nothing is resampled, and every sample reaches the
// sink unchanged.
class OnAServer : public testing::Test {
  protected:
    explicit OnAServer(const Route &route, bool headphones = false)
        : route(route), server(route.server, dir, headphones) {}

    void SetUp() override {
        static const OpenALBackends openAL = openALBackends(OPENAL_BACKENDS, dir);
        if (!openAL.has(route.driver))
            GTEST_SKIP() << "OpenAL Soft " << openAL.version << " has no " << route.driver
                         << " backend; its backends: " << openAL.backends;
        if (const std::string why = server.unreachableThrough(route.driver); !why.empty())
            GTEST_SKIP() << why;
    }

    RunResult play(const std::string &path, double timeoutSeconds = 30,
                   const Environment &more = {}) {
        const std::string conf = dir + "alsoft.conf";
        std::ofstream(conf) << "[general]\n"
                            << "drivers = " << route.driver << "\n"
                            << "frequency = " << SoundServer::rate << "\n"
                            << "channels = stereo\n"
                            << "sample-type = int16\n"
                            // OpenAL Soft dithers its mix onto a 16-bit device by default,
                            // moving samples by up to 4 steps: off, what the device plays
                            // is oggplay's sound sample for sample, so that the test sees it.
                            << "dither = false\n"
                            << "[pulse]\n"
                            << "spawn-server = false\n"
                            << "[jack]\n"
                            << "spawn-server = false\n"
                            // 1.19 mixes on a thread of its own into a buffer of two of the
                            // server's periods, which a busy machine misses now and then: a
                            // longer one, so that the test hears oggplay, not the load. With
                            // the default, on a machine busy building, a 2 s sound on jackd2
                            // at a period of 256 frames (11 ms of buffer) lost a block in 2
                            // of 3 runs, shorter sounds none, and none on PipeWire's JACK.
                            // 1.24 mixes in the server's callback, and reads no such size.
                            << "buffer-size = 4096\n";
        Environment environment = server.clientEnvironment();
        environment.emplace_back("ALSOFT_CONF", conf);
        environment.insert(environment.end(), more.begin(), more.end());
        return runProgram(OGGPLAY, {"oggplay", path}, environment, timeoutSeconds);
    }

    std::string fixture(double seconds, int channels = 2) {
        const std::string path = dir + "tones.ogg";
        writeFile(path, encodeOgg(tones(channels, SoundServer::rate, seconds, {440, 660})));
        return path;
    }

    const Route route;
    const std::string dir = scratchDir();
    SoundServer server;
};

// What is left of a child's stderr without OpenAL Soft's log and the lines that the
// libraries behind its backends write on their own, with no prefix of OpenAL Soft's: ALSA's
// ("ALSA lib ", at times followed by an empty line), and jackd2's libjack's once its
// server has gone (also when oggplay asks whether the device still opens), when the
// metadata database that it keeps in /dev/shm was made by another version of Berkeley DB,
// and when the user may not lock its shared memory (tens of MB, past Debian's default
// limit of 8 MiB, whatever the server's options) or take the real-time priority that the
// server asks its clients' threads to run at: then it runs them as any other, and may
// write that it had more lines than room for them ("WARNING: N message buffer overruns!").
std::string withoutBackendLog(const std::string &err) {
    static const char *const libraryLines[] = {"ALSA lib ",
                                               "Cannot read socket fd = ",
                                               "CheckRes error",
                                               "JackSocketClientChannel read fail",
                                               "Server is not running",
                                               "Jack server was closed but clients are still",
                                               "Cleanup client ref = ",
                                               "Cannot connect to server ",
                                               "jack server is not running",
                                               "JackShmReadWritePtr::",
                                               "BDB",
                                               "Cannot open DB environment: ",
                                               "Cannot lock down ",
                                               "Cannot use real-time scheduling ",
                                               "JackClient::AcquireSelfRealTime error"};
    // libjack's count of its own lines that it had no room left to write.
    static const std::string overruns = " message buffer overruns!";
    std::istringstream lines(withoutLibraryLog(err));
    std::string kept;
    bool afterAlsa = false;
    for (std::string line; std::getline(lines, line);) {
        const bool library =
            std::any_of(std::begin(libraryLines), std::end(libraryLines),
                        [&](const char *start) { return line.rfind(start, 0) == 0; }) ||
            (line.rfind("WARNING: ", 0) == 0 && line.size() > overruns.size() &&
             line.compare(line.size() - overruns.size(), overruns.size(), overruns) == 0);
        if (!library && !(afterAlsa && line.empty()))
            kept += line + "\n";
        afterAlsa = line.rfind("ALSA lib ", 0) == 0;
    }
    return kept;
}

double milliseconds(long frames) {
    return 1000.0 * static_cast<double>(frames) / SoundServer::rate;
}

// Through its PipeWire backend, OpenAL Soft 1.24 holds the last sample to the end of the
// mixing update, up to 1024 frames, before its fade.
constexpr long longestFade = 1024 + declickFrames;

// The stereo recording holds the sound as a stereo sink plays it, after some silence (the
// recorder ran before the sound began), with nothing after it but silence and the fade: a
// stereo sound sample for sample, a mono one as a stereo device plays mono. A stereo
// sound may be allowed to have lost up to lostStart frames of its start.
void expectHeardWhole(const std::vector<std::int16_t> &recording,
                      const std::vector<std::int16_t> &sound, int channels = 2, int tolerance = 0,
                      long lostStart = 0) {
    const auto isSound = [](std::int16_t sample) { return sample != 0; };
    const auto first = std::find_if(recording.begin(), recording.end(), isSound);
    ASSERT_NE(first, recording.end()) << "nothing heard";
    const long start = (first - recording.begin()) / 2;
    EXPECT_GT(start, 0) << "no silence before the sound";

    const long frames = static_cast<long>(sound.size()) / channels;
    double gain = 1;
    if (channels == 1) {
        gain = monoGainOf(recording, start, sound,
                          std::min(frames, static_cast<long>(recording.size()) / 2 - start));
        EXPECT_NEAR(gain, monoGain, 0.01);
    }
    long from = 0;
    const auto heardAsPlayed = [&](long i) {
        if (channels == 1)
            return playsMonoSample(recording, start + i, sound[i], gain);
        return playsSample(recording[2 * (start + i)], sound[2 * (from + i)], tolerance) &&
               playsSample(recording[2 * (start + i) + 1], sound[2 * (from + i) + 1], tolerance);
    };
    // Where the first frame heard is in the sound: the first of the frames allowed to be
    // lost from which the next few are heard as played.
    const long recorded = static_cast<long>(recording.size()) / 2 - start;
    const long few = std::min({32L, frames, recorded});
    while (from < lostStart && from + few <= frames) {
        long i = 0;
        while (i < few && heardAsPlayed(i))
            ++i;
        if (i == few)
            break;
        ++from;
    }
    const long played = std::min(frames - from, recorded);
    long heard = 0;
    while (heard < played && heardAsPlayed(heard))
        ++heard;
    const auto rest = recording.begin() + 2 * (start + heard);
    ASSERT_EQ(from + heard, frames)
        << (from ? "lost the first " + std::to_string(milliseconds(from)) + " ms, " : "")
        << "heard " << milliseconds(from + heard) << " of " << milliseconds(frames) << " ms, then "
        << (std::none_of(rest, recording.end(), isSound) ? "silence" : "other samples");
    EXPECT_EQ(soundAfterTheFade(recording, 2, start + heard, longestFade), 0)
        << "samples of sound after the end";
}

void expectPlayedToTheEnd(const RunResult &run, double timeoutSeconds) {
    ASSERT_TRUE(run.exited) << (run.timedOut
                                    ? "still playing after " + std::to_string(timeoutSeconds) + " s"
                                    : "killed: " + run.err);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(withoutBackendLog(run.err), "");
}

struct Length {
    const char *name;
    double seconds;
};

void PrintTo(const Length &length, std::ostream *os) {
    *os << length.name;
}

class HearsEverySample : public OnAServer,
                         public testing::WithParamInterface<std::tuple<Route, Length>> {
  protected:
    HearsEverySample() : OnAServer(std::get<0>(GetParam())) {}
};

TEST_P(HearsEverySample, FromTheFirstToTheLastInEveryRun) {
    const std::string path = fixture(std::get<1>(GetParam()).seconds);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();

    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        RunResult run;
        const std::vector<std::int16_t> recording = server.recordWhile([&] { run = play(path); });
        expectPlayedToTheEnd(run, 30);
        expectHeardWhole(recording, sound);
    }
}

// The shortest a mixing update or two of a server, the longest a few of its buffers.
INSTANTIATE_TEST_SUITE_P(SoundServers, HearsEverySample,
                         testing::Combine(testing::ValuesIn(routes),
                                          testing::Values(Length{"60ms", 0.06},
                                                          Length{"HalfASecond", 0.5},
                                                          Length{"TwoSeconds", 2})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The tests' own JACK player (tests/jack_player.cpp) on the same jackd, into the same
// recorder, with the same sound: what it loses, the server or the recorder lost; what it
// does not, and oggplay's run does, was lost before the server had it.
class ControlOnJack : public HearsEverySample {};

TEST_P(ControlOnJack, IsHeardWholeInEveryRun) {
    const std::string path = fixture(std::get<1>(GetParam()).seconds);
    const std::vector<char> decoded = decodeOgg(path).bytes;
    writeFile(dir + "sound.raw", Bytes(decoded.begin(), decoded.end()));
    server.start();

    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        RunResult run;
        const std::vector<std::int16_t> recording = server.recordWhile([&] {
            run = runProgram(JACK_PLAYER, {"jack_player", dir + "sound.raw"},
                             server.clientEnvironment(), 30);
        });
        ASSERT_TRUE(run.exited) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(withoutBackendLog(run.err), "");
        expectHeardWhole(recording, samplesOf(decoded));
    }
}

INSTANTIATE_TEST_SUITE_P(SoundServers, ControlOnJack,
                         testing::Combine(testing::Values(routeNamed("Jack")),
                                          testing::Values(Length{"TwoSeconds", 2})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The processes whose /proc entry passes the check.
std::vector<pid_t> processesWhere(const std::function<bool(const std::string &)> &check) {
    std::vector<pid_t> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") == std::string::npos && check(entry.path()))
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

std::string firstLineOf(const std::string &path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The fields of a process's stat after its name: the state letter of its first thread
// ('R' running, 'S' asleep), then its parent's pid; none once the process is gone.
std::istringstream statFields(const std::string &proc) {
    const std::string stat = firstLineOf(proc + "/stat");
    const auto name = stat.rfind(')');
    return std::istringstream(name == std::string::npos ? "" : stat.substr(name + 1));
}

// The state letter, 0 once the process is gone.
char stateOf(pid_t pid) {
    std::istringstream fields = statFields("/proc/" + std::to_string(pid));
    char state = 0;
    fields >> state;
    return state;
}

// The sound's last frames are in the recording, each sample within a step of itself
// (after them the library may fade from the last sample to silence).
void expectHeardToTheEnd(const std::vector<std::int16_t> &recording,
                         const std::vector<std::int16_t> &sound) {
    const auto last =
        std::find_if(sound.rbegin(), sound.rend(), [](std::int16_t sample) { return sample != 0; });
    const long played = (static_cast<long>(sound.rend() - last) + 1) / 2;
    // A third of a millisecond, which the end keeps after a silence just before it.
    const long tail = 16;
    ASSERT_GE(played, tail);
    const auto end = sound.begin() + 2 * played;
    const auto heard = std::search(recording.begin(), recording.end(), end - 2 * tail, end,
                                   [](std::int16_t recorded, std::int16_t sample) {
                                       return std::abs(recorded - sample) <= 1;
                                   });
    EXPECT_NE(heard, recording.end()) << "the sound's last frames were not heard";
}

// Holds the processes up for a while, as a machine busy with other work holds them up now
// and then, as the play-out at the end begins: once the player's first thread, busy for
// at least 300 ms (a 0.5 s sound's wait; a start is busy for less at a time), sleeps.
// The player is the test's child whose first argument passes the check. False if the
// player ended first, or there was nothing to hold up.
bool holdUpAtThePlayOut(const std::future<RunResult> &player,
                        const std::function<bool(const std::string &)> &isPlayer,
                        const std::function<std::vector<pid_t>()> &held,
                        std::chrono::milliseconds hold) {
    using namespace std::chrono_literals;
    const std::string self = std::to_string(getpid());
    pid_t playing = 0;
    Clock::time_point busySince{};
    while (player.wait_for(0s) != std::future_status::ready) {
        if (playing == 0) {
            const std::vector<pid_t> found = processesWhere([&](const std::string &proc) {
                std::istringstream fields = statFields(proc);
                std::string state, parent;
                fields >> state >> parent;
                const std::string commandLine = firstLineOf(proc + "/cmdline");
                return parent == self && isPlayer(commandLine.substr(0, commandLine.find('\0')));
            });
            playing = found.empty() ? 0 : found.front();
        }
        const char state = playing ? stateOf(playing) : 0;
        const Clock::time_point now = Clock::now();
        if (state == 'R') {
            if (busySince == Clock::time_point{})
                busySince = now;
        } else if (state != 0) {
            if (busySince != Clock::time_point{} && now - busySince >= 300ms) {
                const std::vector<pid_t> processes = held();
                for (const pid_t process : processes)
                    kill(process, SIGSTOP);
                std::this_thread::sleep_for(hold);
                for (const pid_t process : processes)
                    kill(process, SIGCONT);
                return !processes.empty();
            }
            busySince = {};
        }
        std::this_thread::sleep_for(500us);
    }
    return false;
}

class OnEachServer : public OnAServer, public testing::WithParamInterface<Route> {
  protected:
    OnEachServer() : OnAServer(GetParam()) {}
};

TEST_P(OnEachServer, ReportsTheServerKilledWhilePlaying) {
    const std::string path = fixture(5);
    server.start();

    const auto begin = Clock::now();
    Clock::time_point killed;
    std::thread killer([&] {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(1500));
        killed = Clock::now();
        server.kill();
    });
    const RunResult run = play(path, 20);
    const auto ended = Clock::now();
    killer.join();

    ASSERT_TRUE(run.exited) << (run.timedOut ? "still playing 20 s after the start" : "killed");
    EXPECT_EQ(run.status, 255) << "after " << secondsBetween(begin, ended) << " s";
    EXPECT_EQ(withoutBackendLog(run.err),
              "Error playing " + path + ": the audio device was lost\n");
    EXPECT_EQ(run.out, "");
    const double afterDeath = secondsBetween(killed, ended);
    EXPECT_GT(afterDeath, 0) << "oggplay ended before the server was killed";
    EXPECT_LT(afterDeath, route.lossSeconds);
}

TEST_P(OnEachServer, ReportsNoServerAtOnce) {
    const auto begin = Clock::now();
    const RunResult run = play(dir + "missing.ogg");

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(withoutBackendLog(run.err),
              "Cannot open audio device: There was an error opening the ALC device\n");
    EXPECT_LT(secondsBetween(begin, Clock::now()), 2);
}

// A short sound that the mixer has taken whole by the player's first look at the source
// (which a busy machine can run late) has stopped at that look, before the player has
// read the output's latency: the play-out still waits for the output to play it.
TEST_P(OnEachServer, PlaysOutASoundTakenWholeBeforeTheFirstLook) {
    const std::string path = fixture(0.06);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();

    RunResult run;
    const std::vector<std::int16_t> recording = server.recordWhile([&] {
        run = play(path, 30, {{"LD_PRELOAD", LATE_FIRST_LOOK}});
    });
    expectPlayedToTheEnd(run, 30);
    expectHeardWhole(recording, sound);
}

INSTANTIATE_TEST_SUITE_P(SoundServers, OnEachServer, testing::ValuesIn(routes), routeName);

// A server held up for 100 ms as the play-out at the end begins, as a machine busy with
// other work holds one up now and then, holds the last samples up for as long: the
// play-out waits for them. Through OpenAL Soft 1.19's JACK backend the latency reads the
// same whatever the server does, and a play-out by the wall clock lost the end in every
// run on jackd2 and on PipeWire's JACK (which, behind on its periods on two cores, had
// played 20 ms of a 60 ms sound when the device closed); by the device clock, in none.
// 100 ms outlasts the wall clock's wait there; held up for 200 ms, PipeWire's JACK still
// lost the end now and then with the wait by the clock (in 3 rounds of 4 of three runs),
// and jackd2 did not.
// PipeWire itself loses the end of a sound that it is held up over: after 100 ms held
// near the end of a 0.5 s sound, at one point or another of a scan in 25 ms steps, its
// pulse service lost paplay's end as well (0.3.65 and 1.4), and 1.4 pw-cat's; through
// its JACK (0.3.65) it took 96 ms from OpenAL Soft's buffer at once on the resume, and
// they were not heard. With 1.24 the play-out's start is such a point, so PipeWire's
// JACK is skipped there. PulseAudio 16 kept oggplay's end at every point of the scan.
// PulseAudio 17 with 1.24 lost it at points near the end and left a gap at every point
// before, while paplay at OpenAL Soft's latency kept its end at every point: 1.24 asks for
// no prebuffering, so that its stream plays on through an underrun on the resume and
// what it writes behind the server's read position is skipped. It is not held up here.
class OnAHeldUpServer : public OnEachServer {
  protected:
    void SetUp() override {
        OnEachServer::SetUp();
        if (IsSkipped())
            return;
        const OpenALBackends openAL = openALBackends(OPENAL_BACKENDS, dir);
        if (route.server == ServerKind::PipeWire && openAL.version.rfind("1.19", 0) != 0)
            GTEST_SKIP() << "a PipeWire held up loses the end with OpenAL Soft " << openAL.version
                         << " whatever oggplay waits, as it loses a native player's";
    }
};

TEST_P(OnAHeldUpServer, HearsTheEndOfTheSound) {
    const std::string path = fixture(0.5);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();

    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        RunResult run;
        bool heldUp = false;
        const std::vector<std::int16_t> recording = server.recordWhile([&] {
            std::future<RunResult> player =
                std::async(std::launch::async, [&] { return play(path); });
            heldUp = holdUpAtThePlayOut(
                player, [](const std::string &program) { return program == "oggplay"; },
                [&] { return std::vector<pid_t>{server.pid()}; }, std::chrono::milliseconds(100));
            run = player.get();
        });
        EXPECT_TRUE(heldUp) << "the play-out was not seen";
        expectPlayedToTheEnd(run, 30);
        expectHeardToTheEnd(recording, sound);
    }
}

INSTANTIATE_TEST_SUITE_P(SoundServers, OnAHeldUpServer,
                         testing::Values(routeNamed("Jack"), routeNamed("PipeWireJack")),
                         routeName);

class OnPulseAudio : public OnEachServer {};

// Longer than oggplay's bound on an offset that stands still: a sink that is suspended
// has not gone, and the sound goes on where it was once the sink resumes.
TEST_P(OnPulseAudio, PlaysOnWhenTheSinkResumesAfterALongSuspension) {
    const std::string path = fixture(5);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();

    RunResult run;
    const std::vector<std::int16_t> recording = server.recordWhile([&] {
        const auto begin = Clock::now();
        auto suspension = std::async(std::launch::async, [&] {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(1500));
            server.suspendSink(true);
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(7500));
            server.suspendSink(false);
        });
        run = play(path, 30);
        suspension.get();
    });
    expectPlayedToTheEnd(run, 30);
    expectHeardWhole(recording, sound);
}

// A sink suspended before the device opens holds the stream from its first sample:
// the start does not take that for a device that never runs, and the sound waits there
// whole, past oggplay's bound on an offset that stands still, until the sink resumes.
TEST_P(OnPulseAudio, StartsWhenASinkSuspendedAtTheStartResumes) {
    const std::string path = fixture(0.5);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();

    RunResult run;
    const std::vector<std::int16_t> recording = server.recordWhile([&] {
        server.suspendSink(true);
        const auto begin = Clock::now();
        auto resumption = std::async(std::launch::async, [&] {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(5000));
            server.suspendSink(false);
        });
        run = play(path, 30);
        resumption.get();
    });
    expectPlayedToTheEnd(run, 30);
    expectHeardWhole(recording, sound);
}

INSTANTIATE_TEST_SUITE_P(SoundServers, OnPulseAudio,
                         testing::ValuesIn(routesTo(ServerKind::PulseAudio)), routeName);

// OpenAL Soft 1.24 turns HRTF on by itself on a sink that says it is headphones; what
// oggplay plays must sound there as on any other stereo sink.
class OnHeadphones : public OnAServer, public testing::WithParamInterface<int> {
  protected:
    OnHeadphones() : OnAServer(routeNamed("PipeWire"), true) {}
};

TEST_P(OnHeadphones, PlaysAsOnAnyStereoSink) {
    const int channels = GetParam();
    const std::string path = fixture(0.5, channels);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();

    // OpenAL Soft's log says that it has turned HRTF on, so that the case is what it says.
    const std::string log = dir + "alsoft.log";
    RunResult run;
    const std::vector<std::int16_t> recording = server.recordWhile([&] {
        run = play(path, 30, {{"ALSOFT_LOGLEVEL", "3"}, {"ALSOFT_LOGFILE", log}});
    });
    expectPlayedToTheEnd(run, 30);
    expectHeardWhole(recording, sound, channels);
    const Bytes logged = readFile(log);
    EXPECT_NE(std::string(logged.begin(), logged.end()).find("HRTF rendering enabled"),
              std::string::npos)
        << "HRTF was not on";
}

INSTANTIATE_TEST_SUITE_P(SoundServers, OnHeadphones, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param == 1 ? "mono" : "stereo";
                         });

// OpenAL Soft's buffer settings for a run under Wine, named.
struct WineBuffer {
    const char *name;
    const char *settings;
};

void PrintTo(const WineBuffer &buffer, std::ostream *os) {
    *os << buffer.name;
}

// A path as Wine's programs take it, on the drive that Wine maps to the root.
std::string windowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// Windows programs under Wine, as a Windows user's route reaches a PulseAudio: Wine's
// audio through its pulse driver, the server. They run where the build was configured
// with them (`make test-windows` does), in a Wine prefix of the build's own for each
// case, whose Wine server the case may stop while another plays.
//
// Each run has a Wine server of its own, as a play from a terminal has. A Wine server
// writes out the registry's changed hives every 30 s of its life, and every play changes
// them (Wine's audio records its devices there as a program opens one): writing them,
// 1.7 MB, holds every Wine program up for 14 to 28 ms here, about as long as the stream
// that Wine's pulse driver keeps at the server (25 ms). One server over a case's runs
// made that write in the seventh run, and the sound had a silence there.
class WineRoute : public OnAServer {
  protected:
    explicit WineRoute(const std::string &name)
        : OnAServer(routeNamed("PulseAudio")),
          prefix(std::string(WINE_PREFIX) + "-" + name), wine{{"WINEPREFIX", prefix},
                                                              {"WINEDEBUG", "-all"},
                                                              {"WINEDLLOVERRIDES",
                                                               "mscoree,mshtml="}} {}
    ~WineRoute() override {
        endWineServer();
    }

    void SetUp() override {
        // A new prefix is made before the runs, which would see Wine's messages about it.
        const RunResult made = runTool("wineboot", {"wineboot", "-u"}, wine, 120);
        ASSERT_TRUE(made.exited && made.status == 0) << made.err;
        endWineServer();
    }

    RunResult runUnderWine(std::vector<std::string> arguments, const Environment &more = {}) {
        Environment environment = server.clientEnvironment();
        environment.insert(environment.end(), wine.begin(), wine.end());
        environment.insert(environment.end(), more.begin(), more.end());
        arguments.insert(arguments.begin(), "wine");
        const RunResult run = runTool("wine", arguments, environment, 30);
        endWineServer();
        return run;
    }

    // The prefix's Wine server ends at once, writing out the registry as it goes, rather
    // than a few seconds after its last program.
    void endWineServer() {
        runTool("wineserver", {"wineserver", "-k"}, wine, 30);
    }

    const std::string prefix;
    const Environment wine;
};

// oggplay for Windows, through OpenAL Soft's WASAPI backend.
class OggplayUnderWine : public WineRoute {
  protected:
    explicit OggplayUnderWine(const std::string &name) : WineRoute(name) {}

    void SetUp() override {
        if (!*WINDOWS_OGGPLAY)
            GTEST_SKIP() << "no Windows build of oggplay was named when the build was configured "
                            "(OGGPLAY_WINDOWS_PLAYER; make test-windows names one)";
        WineRoute::SetUp();
    }

    // With these of OpenAL Soft's buffer settings.
    RunResult playUnderWine(const std::string &path, const std::string &settings) {
        const std::string conf = dir + "alsoft.ini";
        // Dither off, as on the other routes, so that the samples come through unchanged.
        std::ofstream(conf) << "[general]\nchannels = stereo\ndither = false\n" << settings;
        return runUnderWine({WINDOWS_OGGPLAY, windowsPath(path)},
                            {{"ALSOFT_CONF", windowsPath(conf)}});
    }
};

// With OpenAL Soft's buffer settings of its parameter.
class UnderWine : public OggplayUnderWine, public testing::WithParamInterface<WineBuffer> {
  protected:
    UnderWine() : OggplayUnderWine(GetParam().name) {}
};

// A sound server holds a new stream while its sink plays out what it had rendered ahead,
// which Wine's pulse driver went on feeding, and lost the start in 23 runs of 30.
TEST_P(UnderWine, HearsEverySampleFromTheFirstToTheLastInEveryRun) {
    const std::string path = fixture(0.5);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();

    for (int attempt = 1; attempt <= 10; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        RunResult run;
        const std::vector<std::int16_t> recording =
            server.recordWhile([&] { run = playUnderWine(path, GetParam().settings); });
        expectPlayedToTheEnd(run, 30);
        // WASAPI under Wine mixes in floating point, which PulseAudio turns back into
        // 16 bits: a sample comes through within a step of itself.
        expectHeardWhole(recording, sound, 2, 1);
    }
}

// OpenAL Soft's default buffer (60 ms), as users play; and one of 120 ms, on which a lost
// start is told from a gap of Wine's own: with the default, its pulse driver, whose timer
// feeds PulseAudio, once underflowed in 1 run of 30 on a loaded machine (25 ms of silence
// 0.39 s in), where 30 of 30 runs with 120 ms were whole.
INSTANTIATE_TEST_SUITE_P(Buffers, UnderWine,
                         testing::Values(WineBuffer{"Default", ""},
                                         WineBuffer{"Of120ms",
                                                    "period_size = 1920\nperiods = 3\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// oggplay under Wine, with the prefix's Wine server held up for 200 ms as the play-out
// at the end begins, as a machine busy with other work holds it up now and then. Wine's
// pulse driver signals each period through it, and feeds the sound server only as it
// does: the last samples wait in Wine's buffer for as long, and the play-out must wait
// for them.
class StalledUnderWine : public OggplayUnderWine {
  protected:
    StalledUnderWine() : OggplayUnderWine("stalled") {}

    bool stallAtThePlayOut(const std::future<RunResult> &player) {
        return holdUpAtThePlayOut(
            player,
            [](const std::string &program) { return program.find(".exe") != std::string::npos; },
            [&] { return wineServers(); }, std::chrono::milliseconds(200));
    }

  private:
    // The prefix's Wine server: the one whose folder is named by the prefix's device and
    // inode, as Wine names it.
    std::vector<pid_t> wineServers() const {
        struct stat folderOfPrefix {};
        if (stat(prefix.c_str(), &folderOfPrefix) != 0)
            return {};
        std::ostringstream folder;
        folder << "/server-" << std::hex << folderOfPrefix.st_dev << "-" << folderOfPrefix.st_ino;
        return processesWhere([&](const std::string &proc) {
            std::error_code error;
            const std::string cwd = std::filesystem::read_symlink(proc + "/cwd", error);
            return firstLineOf(proc + "/comm").rfind("wineserver", 0) == 0 &&
                   cwd.size() >= folder.str().size() &&
                   cwd.compare(cwd.size() - folder.str().size(), std::string::npos, folder.str()) ==
                       0;
        });
    }
};

TEST_F(StalledUnderWine, HearsTheEndInEveryRun) {
    const std::string path = fixture(0.5);
    const std::vector<std::int16_t> sound = samplesOf(decodeOgg(path).bytes);
    server.start();
    // Silence played beside it at 5 ms of latency, as a call or a game plays on a desktop:
    // the sink then renders in steps of a few milliseconds and takes Wine's samples only
    // as it renders them, so that the last ones wait in Wine's buffer. A sink at its idle
    // latency takes them all at once, and nothing is left to wait.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t lowLatency =
        startProgram("pacat", {"pacat", "--latency-msec=5", "--raw", "/dev/zero"},
                     server.clientEnvironment(), quiet, quiet);

    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE("run " + std::to_string(attempt));
        RunResult run;
        bool stalled = false;
        const std::vector<std::int16_t> recording = server.recordWhile([&] {
            std::future<RunResult> player =
                std::async(std::launch::async, [&] { return playUnderWine(path, ""); });
            stalled = stallAtThePlayOut(player);
            run = player.get();
        });
        EXPECT_TRUE(stalled) << "the play-out was not seen, or no Wine server of the prefix";
        expectPlayedToTheEnd(run, 30);
        expectHeardToTheEnd(recording, sound);
    }
    kill(lowLatency, SIGTERM);
    waitpid(lowLatency, nullptr, 0);
    close(quiet);
}

// The tests' own WASAPI player on the same route with the same sound, as the control of
// what oggplay's sound meets there: what it loses is Wine's or the server's. Every other
// run feeds the stream at its events, as OpenAL Soft's backend does, the others by the
// player's own timer: Wine's pulse driver signals each event through the Wine server, so
// that a stalled Wine server stalls a stream fed at its events and not the other.
class ControlUnderWine : public WineRoute {
  protected:
    ControlUnderWine() : WineRoute("control") {}

    void SetUp() override {
        if (!*WINDOWS_PEER)
            GTEST_SKIP() << "no wasapi_player.exe of a build for Windows was named when the "
                            "build was configured (OGGPLAY_WINDOWS_PEER; make test-windows "
                            "names one)";
        WineRoute::SetUp();
    }
};

TEST_F(ControlUnderWine, IsHeardWholeInEveryRun) {
    const std::vector<char> decoded = decodeOgg(fixture(0.5)).bytes;
    writeFile(dir + "sound.raw", Bytes(decoded.begin(), decoded.end()));
    server.start();

    for (int attempt = 1; attempt <= 10; ++attempt) {
        const bool events = attempt % 2 == 0;
        SCOPED_TRACE("run " + std::to_string(attempt) + (events ? ", fed at its events" : ""));
        std::vector<std::string> arguments{WINDOWS_PEER, windowsPath(dir + "sound.raw")};
        if (events)
            arguments.insert(arguments.begin() + 1, "--events");
        RunResult run;
        const std::vector<std::int16_t> recording = server.recordWhile(
            [&] { run = runUnderWine(arguments); }, SoundServer::Start::OnARunningSink);
        expectPlayedToTheEnd(run, 30);
        // On this route a new stream loses its first few milliseconds (1 to 5 in every
        // run here), which oggplay's start, watching the device's clock, does not: 10 ms
        // are allowed, so that the rest is seen, to the last sample.
        expectHeardWhole(recording, samplesOf(decoded), 2, 1, SoundServer::rate / 100);
    }
}

} // namespace
