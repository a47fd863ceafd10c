// Usage: load_file [--stereo-only] FILE
// Loads FILE as the player's loader does, with OpenAL's multichannel formats present
// (or, with --stereo-only, absent, so that surround is mixed down), and exits 0; every
// failure ends it from inside the loader with -1. The fuzzer runs it on each input, and
// the tests replay the inputs the fuzzer found through it.
#include "ogg_loader.h"

#include <limits>
#include <string_view>

int main(int argc, char *argv[]) {
    const bool stereoOnly = argc == 3 && std::string_view(argv[1]) == "--stereo-only";
    if (argc != 2 && !stereoOnly)
        return 2;
    ByteArray bufferData;
    ALenum format;
    ALsizei freq;
    loadOggFile(argv[argc - 1], bufferData, format, freq,
                {static_cast<std::size_t>(std::numeric_limits<ALsizei>::max()), !stereoOnly});
    releaseBytes(bufferData);
    return 0;
}
