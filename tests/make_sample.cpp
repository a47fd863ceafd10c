// Makes the project's sample sound: a few seconds of a plucked arpeggio that walks from
// the left speaker to the right, encoded as Ogg Vorbis.
#include "ogg_fixtures.h"

#include <cmath>
#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "Syntax: %s OUTPUT.ogg\n", argc > 0 ? argv[0] : "make_sample");
        return 1;
    }
    const long rate = 44100;
    const double noteSeconds = 0.25;
    const double notes[] = {261.63, 329.63, 392.00, 523.25, 659.25, 523.25, 392.00, 329.63,
                            293.66, 349.23, 440.00, 587.33, 698.46, 587.33, 440.00, 261.63};
    const int count = sizeof notes / sizeof notes[0];
    // 16 notes of 0.25 s make 4 s, or 176400 frames. The function refers to main's locals, so it
    // may be used only while they exist.
    const Signal arpeggio{2, rate, std::lround(count * noteSeconds * rate),
                          [&](int channel, long frame) {
                              const double t = static_cast<double>(frame) / rate;
                              // Frame 11025 is t = 0.25 and starts note 1; the last frame, 176399,
                              // is still in note 15, so the index stays within the array.
                              const int note = static_cast<int>(t / noteSeconds);
                              const double since = t - note * noteSeconds;
                              const double pan = static_cast<double>(note) / (count - 1);
                              const double gain = channel == 0 ? 1 - pan : pan;
                              const double tone = std::sin(2 * M_PI * notes[note] * since) +
                                                  0.3 * std::sin(4 * M_PI * notes[note] * since);
                              // The tone stays below 1.3 and the factor 0.5 keeps the sample below
                              // 0.65, clear of clipping. By the end of a note, exp(-1.5) has
                              // brought it down to about 0.22 of its level.
                              return static_cast<float>(0.5 * gain * std::exp(-6 * since) * tone);
                          }};
    writeFile(argv[1], encodeOgg(arpeggio));
    return 0;
}
