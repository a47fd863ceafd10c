// Writes the fuzzer's first inputs into a folder: short files of every kind the loader
// treats differently.
#include "ogg_fixtures.h"

#include <string>

int main(int argc, char *argv[]) {
    if (argc != 2)
        return 2;
    const std::string dir = std::string(argv[1]) + "/";
    writeFile(dir + "mono.ogg", encodeOgg(tones(1, 8000, 0.1, {440})));
    writeFile(dir + "stereo.ogg", encodeOgg(tones(2, 44100, 0.05, {440, 550})));
    writeFile(dir + "surround.ogg",
              encodeOgg(tones(6, 22050, 0.05, {300, 400, 500, 600, 700, 800})));
    writeFile(dir + "silent.ogg", encodeOgg(tones(2, 44100, 0, {})));
    Bytes chained = encodeOgg(tones(2, 44100, 0.05, {440, 550}), 1);
    const Bytes second = encodeOgg(tones(1, 11025, 0.05, {660}), 2);
    chained.insert(chained.end(), second.begin(), second.end());
    writeFile(dir + "chained.ogg", chained);
    return 0;
}
