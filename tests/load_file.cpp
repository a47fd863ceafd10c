// Loads the file named on its command line as the player's loader does, with the
// multichannel formats present, and exits 0; every failure ends it from inside the
// loader with -1. The fuzzer runs it on each input, and the tests replay the inputs
// the fuzzer found through it.
#include "ogg_loader.h"

#include <limits>

int main(int argc, char *argv[]) {
    if (argc != 2)
        return 2;
    ByteArray bufferData;
    ALenum format;
    ALsizei freq;
    loadOggFile(argv[1], bufferData, format, freq,
                {static_cast<std::size_t>(std::numeric_limits<ALsizei>::max()), true});
    releaseBytes(bufferData);
    return 0;
}
