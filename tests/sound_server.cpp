#include "sound_server.h"

#include "ogg_fixtures.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::string sinkName = "oggplay_sink";
const std::string jackServerName = "oggplay-tests";
// Where jackd2 keeps its sockets and its registry, whatever the environment says.
const std::string jackFolder = "/dev/shm/";

std::string lastLines(const std::string &path, int count) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::string text;
    for (std::size_t i = lines.size() > std::size_t(count) ? lines.size() - count : 0;
         i < lines.size(); ++i)
        text += lines[i] + "\n";
    return text;
}

void write(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The folder where the server puts its sockets. Unix socket paths are short, so it is
// not inside the test's own folder.
// An .asoundrc that makes ALSA's default device the plugin of that type, named by its
// path, since a plugin unpacked into the build is not in ALSA's own folder.
std::string alsaDefault(const std::string &type, const std::string &pluginDir) {
    std::string text;
    for (const char *kind : {"pcm", "ctl"})
        text += std::string(kind) + "_type." + type + " { lib \"" + pluginDir +
                "/libasound_module_" + kind + "_" + type + ".so\" }\n";
    return text + "pcm.!default { type " + type + " }\nctl.!default { type " + type + " }\n";
}

std::string makeRuntimeFolder() {
    std::string path = testing::TempDir() + "oggplay-run-XXXXXX";
    if (!mkdtemp(path.data()))
        throw std::runtime_error("cannot make a runtime folder in " + testing::TempDir());
    chmod(path.c_str(), 0700);
    return path;
}

} // namespace

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &args,
                           const Environment &environment, const std::string &outPath,
                           const std::string &errPath)
    : pid([&] {
          const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
          const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
          if (out < 0 || err < 0)
              throw std::runtime_error("cannot write " + outPath + " or " + errPath);
          const pid_t child = startProgram(program, args, environment, out, err);
          close(out);
          close(err);
          return child;
      }()),
      errPath(errPath) {}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::running() {
    int status;
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !ended;
}

void ChildProcess::stop(int signal, double seconds) {
    if (!running())
        return;
    ::kill(pid, signal);
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (running() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (running()) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ended = true;
    }
}

SoundServer::SoundServer(ServerKind kind, const std::string &dir, bool headphones)
    : kind(kind), dir(dir), runtime(makeRuntimeFolder()) {
    const std::string home = dir + "home";
    const std::string config = home + "/.config";
    environment = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", config},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_RUNTIME_DIR", runtime},
        // Both servers serve the pulse protocol here; a client never starts a server.
        {"PULSE_SERVER", "unix:" + runtime + "/pulse/native"},
        {"PULSE_RUNTIME_PATH", runtime + "/pulse"},
        {"PULSE_STATE_PATH", home + "/.local/state/pulse"},
        {"PULSE_CLIENTCONFIG", dir + "pulse-client.conf"},
        {"PULSE_CONFIG", dir + "pulse-daemon.conf"},
        {"PIPEWIRE_RUNTIME_DIR", runtime},
        {"PIPEWIRE_REMOTE", "pipewire-0"},
        // PulseAudio and JACK run with no D-Bus at all, PipeWire with its own.
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus"},
        {"JACK_NO_START_SERVER", "1"},
    };
    fs::create_directories(home);
    write(dir + "pulse-client.conf", "autospawn = no\n");

    if (kind == ServerKind::Jack) {
        environment.emplace_back("JACK_DEFAULT_SERVER", jackServerName);
        // Held until the server has stopped, by the tests of every build of this user at
        // once: jackd2 keeps a server's name apart for each user, and so does the lock.
        const std::string lock = jackFolder + "oggplay-tests-" + std::to_string(getuid()) + ".lock";
        jackLock = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (jackLock < 0 || flock(jackLock, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + lock);
        return;
    }
    if (kind == ServerKind::PulseAudio) {
        // The sink and the stream at 100 % whatever the system's daemon.conf says, so
        // that samples pass unchanged. The null sink rewinds, as a sound card's does: what
        // it had rendered ahead and then takes back never reaches its monitor.
        write(dir + "pulse-daemon.conf", "flat-volumes = no\n");
        write(dir + "pulse-server.pa",
              "load-module module-native-protocol-unix auth-anonymous=1\n"
              "load-module module-null-sink rate=48000 channels=2 format=s16le sink_name=" +
                  sinkName + "\nset-default-sink " + sinkName + "\nset-sink-volume " + sinkName +
                  " 65536\n");
        if (*ALSA_PULSE_PLUGIN_DIR)
            write(home + "/.asoundrc", alsaDefault("pulse", ALSA_PULSE_PLUGIN_DIR));
        return;
    }

    // PipeWire's own libjack, in place of the one of JACK's that reaches a jackd.
    if (*PIPEWIRE_JACK_DIR)
        environment.emplace_back("LD_LIBRARY_PATH", PIPEWIRE_JACK_DIR);
    if (*PIPEWIRE_ALSA_PLUGIN_DIR)
        write(home + "/.asoundrc", alsaDefault("pipewire", PIPEWIRE_ALSA_PLUGIN_DIR));

    // D-Bus for WirePlumber, on a socket of its own, that starts no services.
    write(dir + "bus.conf", R"(<busconfig>
  <type>session</type>
  <listen>unix:path=)" + runtime +
                                R"(/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    write(config + "/pipewire/pipewire.conf.d/oggplay.conf", R"(context.objects = [
    { factory = adapter
      args = {
          factory.name   = support.null-audio-sink
          node.name      = )" + sinkName + R"(
          media.class    = Audio/Sink
          audio.position = [ FL FR ]
          audio.rate     = 48000
)" + (headphones ? "          device.form-factor = headphones\n" : "") +
                                                                 R"(      }
    }
]
context.modules = [
    { name = libpipewire-module-protocol-pulse
      args = { server.address = [ "unix:native" ] }
    }
]
)");
}

SoundServer::~SoundServer() {
    stopAll();
    // A killed jackd's place in JACK's registry goes back once a server of its name has
    // started and stopped; one that does not start cannot be helped here.
    if (killed && kind == ServerKind::Jack) {
        try {
            startJack();
        } catch (const std::runtime_error &) {
        }
        stopAll();
        // The semaphores of the clients it had, which no server removes.
        const std::string semaphores =
            "jack_sem." + std::to_string(getuid()) + "_" + jackServerName + "_";
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(jackFolder, ignored)) {
            if (entry.path().filename().string().rfind(semaphores, 0) == 0)
                fs::remove(entry.path(), ignored);
        }
    }
    if (jackLock >= 0)
        close(jackLock);
    std::error_code ignored;
    fs::remove_all(runtime, ignored);
}

void SoundServer::stopAll() {
    while (!processes.empty()) {
        processes.back()->stop();
        processes.pop_back();
    }
}

void SoundServer::launch(const std::string &name, const std::vector<std::string> &args,
                         const std::string &program, const Environment &own) {
    Environment launched = environment;
    launched.insert(launched.end(), own.begin(), own.end());
    processes.push_back(std::make_unique<ChildProcess>(program.empty() ? name : program, args,
                                                       launched, dir + name + ".out",
                                                       dir + name + ".log"));
}

void SoundServer::waitFor(const std::string &what, const std::function<bool()> &ready) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        for (const auto &process : processes) {
            if (!process->running())
                throw std::runtime_error(
                    "while waiting for " + what + ", a program ended with status " +
                    std::to_string(process->exitStatus) +
                    (process->exitStatus == 127 ? " (not installed? scripts/setup.sh installs it)"
                                                : "") +
                    "; the end of " + process->errPath + ":\n" + lastLines(process->errPath, 20));
        }
        if (ready())
            return;
        if (Clock::now() > deadline)
            throw std::runtime_error(what + " is not there after 10 s; the log:\n" +
                                     lastLines(processes.back()->errPath, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SoundServer::start() {
    if (kind == ServerKind::PulseAudio)
        startPulseAudio();
    else if (kind == ServerKind::PipeWire)
        startPipeWire();
    else
        startJack();
}

void SoundServer::startPulseAudio() {
    // As root PulseAudio only warns, once told that this is no system-wide server.
    std::vector<std::string> args(
        {"pulseaudio", "-n", "-F", dir + "pulse-server.pa", "--daemonize=no", "--system=no",
         "--exit-idle-time=-1", "--use-pid-file=no", "--realtime=no", "--high-priority=no",
         "--no-cpu-limit=yes", "--disable-shm=yes", "--log-target=stderr"});
    // A PulseAudio unpacked into the build finds its modules and its core library there.
    Environment own;
    if (*PULSEAUDIO_MODULE_DIR) {
        args.push_back(std::string("--dl-search-path=") + PULSEAUDIO_MODULE_DIR);
        own.emplace_back("LD_LIBRARY_PATH",
                         std::string(PULSEAUDIO_LIBRARY_DIR) + ":" + PULSEAUDIO_MODULE_DIR);
    }
    launch("pulseaudio", args, PULSEAUDIO, own);
    server = processes.back().get();
    waitFor("PulseAudio's null sink as the default sink", [&] {
        const RunResult info = runTool("pactl", {"pactl", "info"}, environment, 5);
        return info.exited && info.status == 0 &&
               info.out.find("Default Sink: " + sinkName + "\n") != std::string::npos;
    });
}

void SoundServer::startPipeWire() {
    // WirePlumber looks for no device: a sound card or a Bluetooth headset of the
    // machine's stays the user's. 0.4 reads Lua, later versions this and a warning on Lua.
    const std::string config = dir + "home/.config/wireplumber";
    // A WirePlumber unpacked into the build reads its configuration from a copy of its
    // own in the home, with the lines below, since it takes one folder for it (0.4); its
    // scripts it finds where it was unpacked.
    Environment own;
    if (*WIREPLUMBER_DATA_DIR) {
        fs::create_directories(config);
        fs::copy(WIREPLUMBER_DATA_DIR, config, fs::copy_options::recursive);
        own = {{"WIREPLUMBER_CONFIG_DIR", config}, {"WIREPLUMBER_DATA_DIR", WIREPLUMBER_DATA_DIR}};
    }
    const RunResult version = runTool(WIREPLUMBER, {"wireplumber", "--version"}, environment);
    if (version.out.find("libwireplumber 0.4.") != std::string::npos) {
        write(config + "/main.lua.d/51-oggplay.lua", "alsa_monitor.enabled = false\n"
                                                     "v4l2_monitor.enabled = false\n"
                                                     "libcamera_monitor.enabled = false\n");
        write(config + "/bluetooth.lua.d/51-oggplay.lua", "bluez_monitor.enabled = false\n");
    } else {
        write(config + "/wireplumber.conf.d/51-oggplay.conf",
              "wireplumber.profiles = {\n"
              "    main = {\n"
              "        monitor.alsa = disabled\n"
              "        monitor.alsa-midi = disabled\n"
              "        monitor.bluez = disabled\n"
              "        monitor.bluez-midi = disabled\n"
              "        monitor.v4l2 = disabled\n"
              "        monitor.libcamera = disabled\n"
              "    }\n"
              "}\n");
    }

    launch("dbus-daemon",
           {"dbus-daemon", "--config-file=" + dir + "bus.conf", "--nofork", "--nopidfile"});
    waitFor("the D-Bus socket", [&] { return fs::exists(runtime + "/bus"); });
    launch("pipewire", {"pipewire"});
    server = processes.back().get();
    waitFor("PipeWire's sockets", [&] {
        return fs::exists(runtime + "/pipewire-0") && fs::exists(runtime + "/pulse/native");
    });
    launch("wireplumber", {"wireplumber"}, WIREPLUMBER, own);
    waitFor("WirePlumber's choice of the null sink as the default sink", [&] {
        const RunResult metadata =
            runTool("pw-metadata", {"pw-metadata", "0", "default.audio.sink"}, environment, 5);
        return metadata.exited && metadata.status == 0 &&
               metadata.out.find("\"name\":\"" + sinkName + "\"") != std::string::npos;
    });
}

void SoundServer::startJack() {
    // The dummy driver at the period it ships with, 1024 frames (21 ms). At 256 frames
    // (5.3 ms), for a user who may not take real-time priority, on a busy machine, a 2 s
    // sound jumped on by a few periods in mid-sound now and then, and so did the tests'
    // own JACK player's once it kept a core busy beside its client, as oggplay's wait
    // does: the server's and the recorder's threads came late for a period that short.
    launch("jackd", {"jackd", "-n", jackServerName, "-d", "dummy", "-r", std::to_string(rate)});
    server = processes.back().get();
    waitFor("jackd's playback ports", [&] {
        const RunResult ports =
            runTool(JACK_RECORDER, {"jack_recorder", "--ports"}, environment, 5);
        return ports.exited && ports.status == 0;
    });
}

void SoundServer::kill() {
    server->stop(SIGKILL);
    killed = true;
}

void SoundServer::suspendSink(bool suspend) {
    const RunResult run =
        runTool("pactl", {"pactl", "suspend-sink", sinkName, suspend ? "1" : "0"}, environment, 5);
    if (!run.exited || run.status != 0)
        throw std::runtime_error("pactl suspend-sink failed: " + run.err);
}

std::string SoundServer::unreachableThrough(const std::string &backend) const {
    if (kind == ServerKind::PulseAudio && backend == "alsa" && !*ALSA_PULSE_PLUGIN_DIR)
        return "ALSA's pulse plugin was neither installed nor unpacked from libasound2-plugins "
               "when the build was configured (tests/CMakeLists.txt tells why)";
    if (kind != ServerKind::PipeWire)
        return "";
    if (backend == "alsa" && !*PIPEWIRE_ALSA_PLUGIN_DIR)
        return "PipeWire's ALSA plugin was neither installed nor unpacked from pipewire-alsa "
               "when the build was configured (tests/CMakeLists.txt tells why)";
    if (backend == "jack" && !*PIPEWIRE_JACK_DIR)
        return "PipeWire's libjack is not installed (pipewire-jack; scripts/setup.sh installs it)";
    return "";
}

std::vector<std::int16_t> SoundServer::recordWhile(const std::function<void()> &play, Start start) {
    for (int attempt = 1;; ++attempt) {
        const std::string path = dir + "recording-" + std::to_string(++recordings);
        if (kind == ServerKind::PulseAudio) {
            processes.push_back(std::make_unique<ChildProcess>(
                "parec",
                std::vector<std::string>{"parec", "-d", sinkName + ".monitor", "--raw",
                                         "--format=s16le", "--rate=48000", "--channels=2",
                                         "--latency-msec=5"},
                environment, path + ".raw", dir + "parec.log"));
            // The sound starts as soon as the recording stream runs, while the idle sink
            // still holds the silence that it rendered ahead (up to 2 s), as a user's sink
            // does when a sound starts: the player's stream waits behind it. The monitor
            // passes on only what the sink can no longer take back, so the recording grows
            // only after that. The recorder's 5 ms keep the sink's blocks short: at 20 ms, a
            // new stream through ALSA's pulse plugin is heard 15 to 20 ms into its sound on
            // the monitor alone, whatever plays it.
            waitFor("the recording stream", [&] {
                const RunResult outputs =
                    runTool("pactl", {"pactl", "list", "source-outputs"}, environment, 5);
                return outputs.out.find("Corked: no") != std::string::npos;
            });
            if (start == Start::OnARunningSink)
                waitFor("the recording", [&] { return fs::file_size(path + ".raw") > 0; });
        } else if (kind == ServerKind::PipeWire) {
            // A WAV file, since pw-record writes other formats to a pipe in other versions.
            processes.push_back(std::make_unique<ChildProcess>(
                "pw-record",
                std::vector<std::string>{"pw-record", "--target", sinkName, "-P",
                                         "{ stream.capture.sink = true }", "--rate=48000",
                                         "--channels=2", "--format=s16", "--latency=20ms",
                                         path + ".wav"},
                environment, dir + "pw-record.out", dir + "pw-record.log"));
            // The sink runs on PipeWire's clock whether it plays or not: once silence comes
            // in past the header, the recording runs.
            waitFor("the recording", [&] {
                return fs::exists(path + ".wav") && fs::file_size(path + ".wav") > 4096;
            });
        } else {
            processes.push_back(std::make_unique<ChildProcess>(
                JACK_RECORDER, std::vector<std::string>{"jack_recorder", path + ".raw"},
                environment, path + ".out", dir + "jack_recorder.log"));
            waitFor("the recorder's client",
                    [&] { return lastLines(path + ".out", 1) == "recording\n"; });
        }

        play();
        if (kind == ServerKind::PulseAudio) {
            // What the sink played last is still on its way to the recorder, and the
            // monitor, which passes on only what the sink can no longer take back, may fall
            // behind: the recording ends once it has grown by half a second since the
            // player's end, rather than half a second later by the clock.
            const auto size = [&] {
                return fs::exists(path + ".raw") ? fs::file_size(path + ".raw") : 0;
            };
            // Nor does it pass on what the sink rendered ahead before the recorder came: a
            // sound that the sink played there, over in time, is not in the recording at
            // all (under Wine, now and then: 2 runs of about 110 here). Such a run tells
            // nothing of the sound, and it is played again, twice at the most.
            if (size() == 0 && attempt < 3) {
                processes.back()->stop(SIGINT);
                processes.pop_back();
                continue;
            }
            const std::uintmax_t bytes = size() + rate / 2 * 4;
            waitFor("half a second of the recording after the player's end",
                    [&] { return size() >= bytes; });
        } else {
            // What the sink played last is still on its way to the recorder.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        processes.back()->stop(SIGINT);
        processes.pop_back();

        if (kind == ServerKind::PipeWire) {
            const Wav wav = readWav(path + ".wav");
            if (wav.channels != 2 || wav.rate != rate)
                throw std::runtime_error(path + ".wav is not 48000 Hz stereo");
            return wav.samples;
        }
        const Bytes bytes = readFile(path + ".raw");
        return samplesOf(std::vector<char>(bytes.begin(), bytes.end()));
    }
}

bool OpenALBackends::has(const std::string &name) const {
    std::istringstream list(backends);
    for (std::string backend; std::getline(list, backend, ',');) {
        if (backend.erase(0, backend.find_first_not_of(' ')) == name)
            return true;
    }
    return false;
}

OpenALBackends openALBackends(const std::string &probe, const std::string &dir) {
    const std::string conf = dir + "alsoft-null.conf";
    const std::string log = dir + "alsoft-probe.log";
    write(conf, "[general]\ndrivers = null\n");
    const RunResult run = runTool(
        probe, {probe}, {{"ALSOFT_CONF", conf}, {"ALSOFT_LOGLEVEL", "3"}, {"ALSOFT_LOGFILE", log}});
    std::ifstream file(log);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto field = [&](const std::string &label, char end) {
        const std::size_t at = text.find(label);
        if (at == std::string::npos)
            return std::string();
        const std::size_t from = at + label.size();
        return text.substr(from, text.find_first_of(std::string(1, end) + "\n", from) - from);
    };
    OpenALBackends found{field("Initializing library v", ' '), field("Supported backends: ", '\n')};
    if (!run.exited || run.status != 0 || found.backends.empty())
        throw std::runtime_error("OpenAL Soft did not log its backends (" + probe +
                                 " with ALSOFT_LOGLEVEL=3):\n" + text + run.err);
    return found;
}
