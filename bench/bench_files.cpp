/*
 * Supplies the benchmarks' input: a fixed table of sounds, the size each decodes to, and the Ogg
 * files themselves, synthesised on demand. A file's name carries its channels, rate and minutes,
 * and that name alone decides whether it is encoded again.
 */
#include "bench_files.h"

#include "ogg_fixtures.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

const std::vector<BenchSound> &benchSounds() {
    static const std::vector<BenchSound> sounds = {
        {"stereo", 2, 44100, 1}, {"stereo", 2, 44100, 10}, {"stereo", 2, 44100, 30},
        {"5.1", 6, 48000, 5},    {"7.1", 8, 48000, 3},
    };
    return sounds;
}

double pcmMiB(const BenchSound &sound) {
    // Two bytes a sample: one minute of stereo at 44100 Hz is 10,584,000 bytes, about 10.1 MiB.
    return sound.minutes * 60.0 * static_cast<double>(sound.rate) * sound.channels * 2 / (1 << 20);
}

std::string benchFile(const std::string &folder, const BenchSound &sound) {
    const std::string path = folder + "/" + std::to_string(sound.channels) + "ch-" +
                             std::to_string(sound.rate) + "Hz-" + std::to_string(sound.minutes) +
                             "min.ogg";
    // A file already there is taken as it is, so after a change to the signal below the old files
    // must be deleted.
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(folder);
    const double rate = static_cast<double>(sound.rate);
    const Signal music{sound.channels, sound.rate, sound.minutes * 60L * sound.rate,
                       [rate](int channel, long frame) {
                           const double t = static_cast<double>(frame) / rate;
                           // Swings between 0 and 1 every four seconds, fading the 331 Hz tone
                           // against the 1250 Hz one.
                           const double beat = 0.5 + 0.5 * std::sin(2 * M_PI * 0.25 * t);
                           const double tones = std::sin(2 * M_PI * (220 + channel) * t) +
                                                0.5 * std::sin(2 * M_PI * 331 * t) * beat +
                                                0.25 * std::sin(2 * M_PI * 1250 * t) * (1 - beat);
                           // A cheap, repeatable noise: an integer hash of the frame.
                           std::uint32_t h =
                               static_cast<std::uint32_t>(frame * 2654435761u + channel);
                           h ^= h >> 15;
                           h *= 2246822519u;
                           h ^= h >> 13;
                           const double noise = (h & 0xffff) / 65536.0 - 0.5;
                           // The tones peak below 1.5, so the sum stays within about 0.325 of full
                           // scale.
                           return static_cast<float>(0.2 * tones + 0.05 * noise);
                       }};
    // Renamed only once written, so an interrupted run leaves no partial file under the final
    // name.
    writeFile(path + ".part", encodeOgg(music));
    std::filesystem::rename(path + ".part", path);
    return path;
}

std::string emptyBenchFile(const std::string &folder) {
    const std::string path = folder + "/empty.ogg";
    std::filesystem::create_directories(folder);
    writeFile(path, encodeOgg(tones(2, 44100, 0, {})));
    return path;
}
