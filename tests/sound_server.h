#pragma once

#include "run_program.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// A program that the tests started in the background, with its stdout and stderr in
// files. It is stopped by its pid when the object goes, if it still runs.
class ChildProcess {
  public:
    ChildProcess(const std::string &program, const std::vector<std::string> &args,
                 const Environment &environment, const std::string &outPath,
                 const std::string &errPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool running();
    // Sends the signal and waits up to the given time for the end, then kills it.
    void stop(int signal = SIGTERM, double seconds = 5);

    const pid_t pid;
    const std::string errPath;
    int exitStatus = -1; // once it has ended by itself: -1 when killed by a signal

  private:
    bool ended = false;
};

enum class ServerKind { PulseAudio, PipeWire, Jack };

// A sound server of the tests' own: its own runtime folder (mode 700), home and
// configuration, a null sink of 48000 Hz stereo as its default sink and no other
// device, and clients that never start a server of their own. It touches no server
// that the user runs, and stops everything it started by pid.
//
// PulseAudio serves the pulse protocol. PipeWire runs with WirePlumber on a private
// D-Bus and serves both its own protocol and the pulse one, as pipewire-pulse does, and
// the JACK one to clients that load pipewire-jack's libjack. ALSA clients reach either
// through ALSA's plugin for it, which the home's .asoundrc makes the default device.
//
// JACK is jackd with its dummy driver, whose system:playback ports stand for the sink.
// Its sockets are in /dev/shm whatever the environment says, and a jackd that was
// killed keeps one of the eight places of JACK's registry there until a server of the
// same name starts and stops: it has one fixed name, so that a test that is stopped
// midway leaks nothing for long, and only one such server may be there at a time: a
// SoundServer of JACK waits for any other to go first.
class SoundServer {
  public:
    static constexpr long rate = 48000;

    // Makes the folders and the configuration; nothing runs yet. A headphones sink
    // (PipeWire's only) says so in its device.form-factor.
    SoundServer(ServerKind kind, const std::string &dir, bool headphones = false);
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // Starts the server and waits until its sink is the default one. Throws
    // std::runtime_error, with the end of the server's log, when a program is missing or
    // the server does not come up.
    void start();

    // Kills the server itself with SIGKILL, as a crash would.
    void kill();

    // The server itself, which a test may hold up.
    pid_t pid() const {
        return server->pid;
    }

    // Suspends the sink, as `pactl suspend-sink` does (PulseAudio's), or resumes it.
    void suspendSink(bool suspend);

    // Why a client cannot reach this server through that OpenAL Soft backend on this
    // machine, as a reason to skip; empty when it can.
    std::string unreachableThrough(const std::string &backend) const;

    // What a client needs in its environment to reach this server and no other, whether
    // it runs or not.
    const Environment &clientEnvironment() const {
        return environment;
    }

    // What the sink plays while play runs, as interleaved 16-bit stereo samples: the
    // recorder records before play is called and stops a while after it returns. On
    // PulseAudio, play starts while the sink still holds the silence that it rendered
    // ahead, as a user's sound starts; or, once the recording runs, once it has played
    // that out.
    enum class Start { BehindTheSinksSilence, OnARunningSink };
    std::vector<std::int16_t> recordWhile(const std::function<void()> &play,
                                          Start start = Start::BehindTheSinksSilence);

  private:
    void startPulseAudio();
    void startPipeWire();
    void startJack();
    void stopAll();
    // Starts a program of the server's in the clients' environment with own added; name
    // names its logs, and is the program unless one is given.
    void launch(const std::string &name, const std::vector<std::string> &args,
                const std::string &program = "", const Environment &own = {});
    void waitFor(const std::string &what, const std::function<bool()> &ready);

    const ServerKind kind;
    const std::string dir;
    std::string runtime;
    Environment environment;
    // In the order they started, stopped in reverse; the server itself is one of them.
    std::vector<std::unique_ptr<ChildProcess>> processes;
    ChildProcess *server = nullptr;
    bool killed = false;
    int jackLock = -1;
    int recordings = 0;
};

// The backends that the installed OpenAL Soft was built with ("pulse, alsa, ..."), and
// its version, as it logs them: probe is a program that opens the default device.
struct OpenALBackends {
    std::string version;
    std::string backends;
    bool has(const std::string &name) const;
};
OpenALBackends openALBackends(const std::string &probe, const std::string &dir);
