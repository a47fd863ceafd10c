// oggplay on the sound servers of a desktop, each started by the tests on a null sink:
// every sample reaches the sink, to the last; a server that dies or is not there at all
// is reported.
#include "library_log.h"
#include "ogg_fixtures.h"
#include "player_fixture.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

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
    // Soft reports the loss (pulse), within oggplay's 4 s bound on an offset that stands
    // still, plus a margin, where the backend never does (pipewire in 1.24).
    double lossSeconds;
};

const Route routes[] = {
    {"PulseAudio", ServerKind::PulseAudio, "pulse", 1.5},
    {"PipeWire", ServerKind::PipeWire, "pipewire", 6},
    {"PipeWirePulse", ServerKind::PipeWire, "pulse", 1.5},
};

void PrintTo(const Route &route, std::ostream *os) {
    *os << route.name;
}

// Runs oggplay on a server of the test's own, through OpenAL Soft's backend for it, at
// the sink's rate in 16-bit samples: nothing is resampled, and every sample reaches the
// sink unchanged.
class OnAServer : public testing::Test {
  protected:
    explicit OnAServer(const Route &route) : route(route), server(route.server, dir) {}

    void SetUp() override {
        if (std::string(route.driver) != "pipewire")
            return;
        static const OpenALBackends openAL = openALBackends(OPENAL_BACKENDS, dir);
        if (!openAL.has("pipewire"))
            GTEST_SKIP() << "OpenAL Soft " << openAL.version
                         << " has no PipeWire backend; its backends: " << openAL.backends;
    }

    RunResult play(const std::string &path, double timeoutSeconds = 30) {
        const std::string conf = dir + "alsoft.conf";
        std::ofstream(conf) << "[general]\n"
                            << "drivers = " << route.driver << "\n"
                            << "frequency = " << SoundServer::rate << "\n"
                            << "channels = stereo\n"
                            << "sample-type = int16\n"
                            << "dither = false\n"
                            << "[pulse]\n"
                            << "spawn-server = false\n";
        Environment environment = server.clientEnvironment();
        environment.emplace_back("ALSOFT_CONF", conf);
        return runProgram(OGGPLAY, {"oggplay", path}, environment, timeoutSeconds);
    }

    std::string fixture(double seconds) {
        const std::string path = dir + "tones.ogg";
        writeFile(path, encodeOgg(tones(2, SoundServer::rate, seconds, {440, 660})));
        return path;
    }

    const Route route;
    const std::string dir = scratchDir();
    SoundServer server;
};

double milliseconds(std::size_t samples) {
    return 1000.0 * static_cast<double>(samples / 2) / SoundServer::rate;
}

// Through its PipeWire backend, OpenAL Soft 1.24 holds the last sample to the end of the
// mixing update, up to 1024 frames, before its fade.
constexpr long longestFade = 1024 + declickFrames;

// The recording holds the stereo sound sample for sample, after some silence (the
// recorder ran before the sound began), with nothing after it but silence and the fade.
void expectHeardWhole(const std::vector<std::int16_t> &recording,
                      const std::vector<std::int16_t> &sound) {
    const auto isSound = [](std::int16_t sample) { return sample != 0; };
    const auto first = std::find_if(recording.begin(), recording.end(), isSound);
    ASSERT_NE(first, recording.end()) << "nothing heard";
    const auto start = recording.begin() + (first - recording.begin()) / 2 * 2;
    EXPECT_GT(start - recording.begin(), 0) << "no silence before the sound";

    const auto [soundEnd, heardEnd] =
        std::mismatch(sound.begin(), sound.end(), start, recording.end());
    const std::size_t heard = static_cast<std::size_t>(soundEnd - sound.begin());
    ASSERT_EQ(heard, sound.size())
        << "heard " << milliseconds(heard) << " of " << milliseconds(sound.size()) << " ms, then "
        << (std::none_of(heardEnd, recording.end(), isSound) ? "silence" : "other samples");
    EXPECT_EQ(soundAfterTheFade(recording, 2, (heardEnd - recording.begin()) / 2, longestFade), 0)
        << "samples of sound after the end";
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
        ASSERT_TRUE(run.exited) << (run.timedOut ? "still playing after 30 s" : "killed");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(withoutLibraryLog(run.err), "");
        expectHeardWhole(recording, sound);
    }
}

INSTANTIATE_TEST_SUITE_P(SoundServers, HearsEverySample,
                         testing::Combine(testing::ValuesIn(routes),
                                          testing::Values(Length{"OneSecond", 1},
                                                          Length{"60ms", 0.06})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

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
    EXPECT_EQ(withoutLibraryLog(run.err),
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
    EXPECT_EQ(withoutLibraryLog(run.err),
              "Cannot open audio device: There was an error opening the ALC device\n");
    EXPECT_LT(secondsBetween(begin, Clock::now()), 2);
}

INSTANTIATE_TEST_SUITE_P(SoundServers, OnEachServer, testing::ValuesIn(routes),
                         [](const testing::TestParamInfo<Route> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
