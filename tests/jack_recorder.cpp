// Usage: jack_recorder FILE | --ports
// With --ports, lists the first two physical playback ports, one a line, and ends: what
// it records once the server is ready. jack_lsp does that too, but it left jackd2's
// package for another one in Debian 13.
//
// Records what reaches the first two physical playback ports of the JACK server that
// JACK_DEFAULT_SERVER names, as interleaved 16-bit stereo samples written into FILE when
// SIGINT or SIGTERM ends it. Such a port has no monitor and one cannot read another
// client's input, so every connection made to a playback port is made to the recorder's
// port of that channel as well: each port of it then sums what the playback port sums.
// It writes "recording" to its stdout once it runs.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int channels = 2;
constexpr std::size_t longestSeconds = 120;

std::atomic<bool> stopping{false};

struct Recorder {
    jack_client_t *client = nullptr;
    jack_port_t *inputs[channels] = {};
    std::string playback[channels];

    // Filled by the process callback only, up to its size, which is made before.
    std::vector<float> samples;
    std::atomic<std::size_t> frames{0};

    // Connections to mirror, from JACK's notification thread, where jack_connect may
    // not be called, to the main one.
    struct Change {
        jack_port_id_t source;
        int channel;
        bool connect;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Change> changes;
};

int process(jack_nframes_t count, void *arg) {
    auto &recorder = *static_cast<Recorder *>(arg);
    const std::size_t start = recorder.frames.load(std::memory_order_relaxed);
    const std::size_t room = recorder.samples.size() / channels - start;
    const std::size_t taken = std::min<std::size_t>(count, room);
    for (int c = 0; c < channels; ++c) {
        const auto *in =
            static_cast<const float *>(jack_port_get_buffer(recorder.inputs[c], count));
        for (std::size_t i = 0; i < taken; ++i)
            recorder.samples[(start + i) * channels + c] = in[i];
    }
    recorder.frames.store(start + taken, std::memory_order_release);
    return 0;
}

void connected(jack_port_id_t a, jack_port_id_t b, int connect, void *arg) {
    auto &recorder = *static_cast<Recorder *>(arg);
    const char *destination = jack_port_name(jack_port_by_id(recorder.client, b));
    for (int c = 0; c < channels; ++c) {
        if (destination && recorder.playback[c] == destination) {
            const std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.changes.push_back({a, c, connect != 0});
            recorder.changed.notify_one();
        }
    }
}

void stop(int) {
    stopping = true;
}

std::int16_t sample16(float value) {
    return static_cast<std::int16_t>(std::clamp(std::lround(value * 32768.0f), -32768L, 32767L));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: jack_recorder FILE | --ports\n");
        return 2;
    }
    const bool listing = std::string(argv[1]) == "--ports";
    std::signal(SIGINT, stop);
    std::signal(SIGTERM, stop);

    Recorder recorder;
    jack_status_t status;
    recorder.client = jack_client_open("oggplay_recorder", JackNoStartServer, &status);
    if (!recorder.client) {
        std::fprintf(stderr, "jack_recorder: no JACK server (status 0x%x)\n", status);
        return 1;
    }
    const char **ports = jack_get_ports(recorder.client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsPhysical | JackPortIsInput);
    for (int c = 0; c < channels; ++c) {
        if (!ports || !ports[c]) {
            std::fprintf(stderr, "jack_recorder: fewer than two physical playback ports\n");
            return 1;
        }
        recorder.playback[c] = ports[c];
        if (listing)
            std::printf("%s\n", ports[c]);
        recorder.inputs[c] =
            jack_port_register(recorder.client, ("in_" + std::to_string(c + 1)).c_str(),
                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_free(ports);
    if (listing) {
        jack_client_close(recorder.client);
        return 0;
    }
    recorder.samples.resize(longestSeconds * jack_get_sample_rate(recorder.client) * channels);
    jack_set_process_callback(recorder.client, process, &recorder);
    jack_set_port_connect_callback(recorder.client, connected, &recorder);
    if (jack_activate(recorder.client) != 0) {
        std::fprintf(stderr, "jack_recorder: cannot activate its client\n");
        return 1;
    }
    std::printf("recording\n");
    std::fflush(stdout);

    while (!stopping) {
        std::unique_lock<std::mutex> lock(recorder.mutex);
        recorder.changed.wait_for(lock, std::chrono::milliseconds(10),
                                  [&] { return !recorder.changes.empty(); });
        while (!recorder.changes.empty()) {
            const Recorder::Change change = recorder.changes.front();
            recorder.changes.pop_front();
            lock.unlock();
            const char *source = jack_port_name(jack_port_by_id(recorder.client, change.source));
            const char *own = jack_port_name(recorder.inputs[change.channel]);
            if (source && change.connect)
                jack_connect(recorder.client, source, own);
            else if (source)
                jack_disconnect(recorder.client, source, own);
            lock.lock();
        }
    }

    jack_deactivate(recorder.client);
    const std::size_t frames = recorder.frames.load(std::memory_order_acquire);
    jack_client_close(recorder.client);
    std::FILE *file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::int16_t> out(frames * channels);
    std::transform(recorder.samples.begin(), recorder.samples.begin() + out.size(), out.begin(),
                   sample16);
    const bool written = std::fwrite(out.data(), sizeof out[0], out.size(), file) == out.size();
    return std::fclose(file) == 0 && written ? 0 : 1;
}
