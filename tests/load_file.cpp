// Usage: load_file [--stereo-only] [--max-bytes N] [--print] FILE
// Loads FILE as the player's loader does, with OpenAL's multichannel formats present
// (or, with --stereo-only, absent, so that surround is mixed down) and room for what one
// OpenAL buffer takes (or, with --max-bytes, N bytes), and exits 0; every failure ends it
// from inside the loader with -1. With --print it writes the format and the rate on one
// line, then the PCM, to stdout. The fuzzer runs it on each input, the tests replay the
// inputs the fuzzer found through it, and compare loads from pipes with loads from disk.
#include "ogg_loader.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char *argv[]) {
    OpenALLimits limits{static_cast<std::size_t>(std::numeric_limits<ALsizei>::max()), true};
    bool print = false;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        const std::string_view option = argv[arg];
        if (option == "--stereo-only")
            limits.multichannelFormats = false;
        else if (option == "--print")
            print = true;
        else if (option == "--max-bytes" && arg + 1 < argc - 1)
            limits.maxBytes = std::strtoull(argv[++arg], nullptr, 10);
        else
            return 2;
    }
    if (arg != argc - 1)
        return 2;

    ByteArray bufferData;
    ALenum format;
    ALsizei freq;
    loadOggFile(argv[arg], bufferData, format, freq, limits);
    if (print) {
#ifdef _WIN32
        // The PCM as it is: in text mode, Windows would write each byte 10 as 13 10.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        std::printf("%d %d\n", format, freq);
        std::fwrite(bufferData.data, 1, bufferData.size, stdout);
    }
    releaseBytes(bufferData);
    return 0;
}
