// Writes a second of tones as Ogg Vorbis, a tone of its own on each channel, for the
// checks that play the same files through two builds of oggplay. More than one pair of
// CHANNELS RATE makes a chained file, a second of each in that order.
#include "ogg_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char *argv[]) {
    const auto usage = [&] {
        std::fprintf(stderr, "Syntax: %s CHANNELS RATE [CHANNELS RATE]... OUTPUT.ogg\n",
                     argc > 0 ? argv[0] : "make_tones");
        return 1;
    };
    if (argc < 4 || argc % 2 != 0)
        return usage();
    Bytes file;
    for (int at = 1; at < argc - 1; at += 2) {
        const int channels = std::atoi(argv[at]);
        const long rate = std::atol(argv[at + 1]);
        if (channels < 1 || channels > 8 || rate <= 0)
            return usage();
        std::vector<double> frequencies;
        for (int c = 0; c < channels; ++c)
            frequencies.push_back(330.0 + 110.0 * c);
        const Bytes link = encodeOgg(tones(channels, rate, 1.0, frequencies), at / 2 + 1);
        file.insert(file.end(), link.begin(), link.end());
    }
    writeFile(argv[argc - 1], file);
    return 0;
}
