// Writes a second of tones as Ogg Vorbis, a tone of its own on each channel, for the
// check that plays the same files through two builds of oggplay.
#include "ogg_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char *argv[]) {
    const int channels = argc == 4 ? std::atoi(argv[1]) : 0;
    const long rate = argc == 4 ? std::atol(argv[2]) : 0;
    if (channels < 1 || channels > 8 || rate <= 0) {
        std::fprintf(stderr, "Syntax: %s CHANNELS RATE OUTPUT.ogg\n",
                     argc > 0 ? argv[0] : "make_tones");
        return 1;
    }
    std::vector<double> frequencies;
    for (int c = 0; c < channels; ++c)
        frequencies.push_back(330.0 + 110.0 * c);
    writeFile(argv[3], encodeOgg(tones(channels, rate, 1.0, frequencies)));
    return 0;
}
