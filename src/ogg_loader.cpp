#include "ogg_loader.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>

void loadOggFile(const char *path, std::vector<char> &bufferData, ALenum &format, ALsizei &freq) {
    // Open in binary mode; from a successful ov_open on, the decoder owns the stream.
    FILE *file = std::fopen(path, "rb");
    if (!file) {
        std::cerr << "Cannot open " << path << " for reading..." << std::endl;
        std::exit(-1);
    }

    OggVorbis_File oggFile;
    if (ov_open(file, &oggFile, nullptr, 0) != 0) {
        std::cerr << "Error opening " << path << " for decoding..." << std::endl;
        std::exit(-1);
    }

    // The format and the rate come from the stream that is current after the open.
    // Vorbis allows rates up to 2^32-1; one that does not fit freq is passed as 0,
    // which OpenAL refuses, so that the file is reported instead of played at a
    // wrong speed.
    const vorbis_info *info = ov_info(&oggFile, -1);
    format = info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    freq = info->rate <= std::numeric_limits<ALsizei>::max() ? static_cast<ALsizei>(info->rate) : 0;

    // libvorbisfile's open of a chained file leaves the read position past a first
    // link that fits in one page, which would then be lost; start again from the
    // top. Only a seekable file reports more than one link.
    if (ov_streams(&oggFile) > 1)
        ov_raw_seek(&oggFile, 0);

    // Decode until the end of the stream, whatever logical stream each read comes from.
    char array[32768];
    int bitStream;
    long bytes;
    do {
        bytes = ov_read(&oggFile, array, sizeof array, 0, 2, 1, &bitStream);
        if (bytes < 0) {
            ov_clear(&oggFile);
            std::cerr << "Error decoding " << path << "..." << std::endl;
            std::exit(-1);
        }
        try {
            bufferData.insert(bufferData.end(), array, array + bytes);
        } catch (const std::exception &) {
            // Growing a vector of bytes throws only std::bad_alloc or std::length_error.
            ov_clear(&oggFile);
            std::cerr << "Out of memory decoding " << path << "..." << std::endl;
            std::exit(-1);
        }
    } while (bytes > 0);

    ov_clear(&oggFile);
}
