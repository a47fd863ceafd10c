// Writes the fuzzer's first inputs into a folder: short files of every kind the loader
// treats differently.
#include "ogg_fixtures.h"

#include <string>
#include <vector>

namespace {

// Two whole streams end to end, with serial numbers of their own, form a chained file; their
// channels and rates may differ.
Bytes chain(const Signal &first, const Signal &second) {
    Bytes file = encodeOgg(first, 1);
    const Bytes next = encodeOgg(second, 2);
    file.insert(file.end(), next.begin(), next.end());
    return file;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 2)
        return 2;
    const std::string dir = std::string(argv[1]) + "/";
    writeFile(dir + "mono.ogg", encodeOgg(tones(1, 8000, 0.1, {440})));
    writeFile(dir + "stereo.ogg", encodeOgg(tones(2, 44100, 0.05, {440, 550})));
    writeFile(dir + "surround.ogg",
              encodeOgg(tones(6, 22050, 0.05, {300, 400, 500, 600, 700, 800})));
    // Headers without sound: no sample is asked for, so the list of frequencies can be empty.
    writeFile(dir + "silent.ogg", encodeOgg(tones(2, 44100, 0, {})));
    writeFile(dir + "three.ogg", encodeOgg(tones(3, 32000, 0.05, {300, 400, 500})));
    // Holds nine frequencies, one for each channel of the nine-channel link below; with eight
    // channels the last goes unused.
    const std::vector<double> eight = {300, 400, 500, 600, 700, 800, 900, 1000, 1100};
    writeFile(dir + "eight.ogg", encodeOgg(tones(8, 48000, 0.05, eight)));
    writeFile(dir + "chained.ogg",
              chain(tones(2, 44100, 0.05, {440, 550}), tones(1, 11025, 0.05, {660})));
    writeFile(dir + "chained-surround.ogg",
              chain(tones(1, 22050, 0.05, {440}), tones(8, 44100, 0.05, eight)));
    // The channel count that the loader refuses comes only in the second link, behind an ordinary
    // stereo one.
    writeFile(dir + "chained-nine.ogg",
              chain(tones(2, 44100, 0.05, {440, 550}), tones(9, 44100, 0.05, eight)));
    return 0;
}
