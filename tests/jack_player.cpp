// Usage: jack_player FILE
// Plays FILE, interleaved 16-bit stereo samples at the server's rate, once through the
// first two physical playback ports of the JACK server that JACK_DEFAULT_SERVER names,
// straight from its process callback, and ends once the last sample has gone out.
//
// The tests' control player: it plays on the same server and into the same recorder
// (tests/jack_recorder.cpp) as oggplay, with nothing between the sound and the server,
// so that a sound lost on the way tells whether the server and the recorder lose it, or
// what plays into them.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int channels = 2;

struct Player {
    jack_port_t *outputs[channels] = {};
    std::vector<std::int16_t> samples;
    // Set by the main thread once every port reaches the recorder too: the sound starts
    // at the next cycle, so that the recording holds it from its first sample.
    std::atomic<bool> playing{false};
    std::atomic<std::size_t> frames{0};
};

int process(jack_nframes_t count, void *arg) {
    auto &player = *static_cast<Player *>(arg);
    const std::size_t total = player.samples.size() / channels;
    const std::size_t start =
        player.playing.load(std::memory_order_acquire) ? player.frames.load() : total;
    for (int c = 0; c < channels; ++c) {
        auto *out = static_cast<float *>(jack_port_get_buffer(player.outputs[c], count));
        for (std::size_t i = 0; i < count; ++i)
            out[i] = start + i < total ? player.samples[(start + i) * channels + c] / 32768.0f : 0;
    }
    if (start < total)
        player.frames.store(std::min(total, start + count), std::memory_order_release);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: jack_player FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    Player player;
    player.samples.resize(bytes.size() / sizeof(std::int16_t));
    std::copy(bytes.begin(), bytes.begin() + player.samples.size() * sizeof(std::int16_t),
              reinterpret_cast<char *>(player.samples.data()));

    jack_status_t status;
    jack_client_t *client = jack_client_open("oggplay_control", JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "jack_player: no JACK server (status 0x%x)\n", status);
        return 1;
    }
    const char **ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsPhysical | JackPortIsInput);
    for (int c = 0; c < channels; ++c) {
        if (!ports || !ports[c]) {
            std::fprintf(stderr, "jack_player: fewer than two physical playback ports\n");
            return 1;
        }
        player.outputs[c] = jack_port_register(client, ("out_" + std::to_string(c + 1)).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    jack_set_process_callback(client, process, &player);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "jack_player: cannot activate its client\n");
        return 1;
    }
    for (int c = 0; c < channels; ++c)
        jack_connect(client, jack_port_name(player.outputs[c]), ports[c]);
    jack_free(ports);

    // The recorder mirrors each connection to a playback port onto its own port.
    using namespace std::chrono_literals;
    const auto reached = [&] {
        for (const auto *port : player.outputs) {
            if (jack_port_connected(port) < 2)
                return false;
        }
        return true;
    };
    for (int tries = 0; !reached(); ++tries) {
        if (tries == 500) {
            std::fprintf(stderr, "jack_player: the recorder did not connect\n");
            return 1;
        }
        std::this_thread::sleep_for(10ms);
    }
    player.playing.store(true, std::memory_order_release);
    while (player.frames.load(std::memory_order_acquire) < player.samples.size() / channels)
        std::this_thread::sleep_for(10ms);
    // The last cycle's samples go out with the cycle after it.
    std::this_thread::sleep_for(100ms);
    jack_client_close(client);
    return 0;
}
