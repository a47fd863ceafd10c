#include "bench_files.h"

#include "ogg_fixtures.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

std::string benchFile(const std::string &folder, int minutes) {
    const std::string path = folder + "/minutes-" + std::to_string(minutes) + ".ogg";
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(folder);
    const long rate = 44100;
    const Signal music{2, rate, minutes * 60L * rate, [](int channel, long frame) {
                           const double t = static_cast<double>(frame) / 44100.0;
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
                           return static_cast<float>(0.2 * tones + 0.05 * noise);
                       }};
    writeFile(path + ".part", encodeOgg(music));
    std::filesystem::rename(path + ".part", path);
    return path;
}
