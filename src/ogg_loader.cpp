// SPDX-License-Identifier: MIT

#include "ogg_loader.h"

#include "channel_layout.h"
#include "link_converter.h"
#include "platform.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// ov_read's bigendianp for samples in this machine's own byte order, which is how
// everything after the load takes them: the channel moves, libsoxr's SOXR_INT16_I and
// OpenAL's 16-bit formats.
int machineIsBigEndian() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

[[noreturn]] void failDecoding(OggVorbis_File &oggFile, const char *path, const char *what) {
    ov_clear(&oggFile);
    std::fprintf(stderr, "%s%s...\n", what, path);
    endProcess(-1);
}

[[noreturn]] void failChannels(OggVorbis_File &oggFile, const char *path, int channels) {
    ov_clear(&oggFile);
    std::fprintf(stderr, "Cannot play %s: %d channels are not supported...\n", path, channels);
    endProcess(-1);
}

// ov_read, read on across the joins of links in a stream that cannot seek. There
// libvorbisfile reports a hole at each join, once it has read the next link's headers
// and before any of its audio, and loses nothing of either link; the read that reports
// it has moved on to the next link's serial number, which a hole inside a link leaves as
// it was. A seekable file has no hole at a join: one as a link starts is damage there.
long readPastJoins(OggVorbis_File &oggFile, std::int16_t *array, int size, int &bitStream) {
    long bytes;
    long serial;
    do {
        serial = ov_serialnumber(&oggFile, -1);
        bytes = ov_read(&oggFile, reinterpret_cast<char *>(array), size, machineIsBigEndian(), 2, 1,
                        &bitStream);
    } while (bytes == OV_HOLE && !ov_seekable(&oggFile) && ov_serialnumber(&oggFile, -1) != serial);
    return bytes;
}

// Whether the last page read of the current logical stream was marked as its end (header
// type 0x04, RFC 3533), as a whole stream's last page is. libvorbisfile keeps that
// stream's state in the open file and starts it afresh with each link; a file cut short
// never sets the flag.
bool reachedEndOfStream(const OggVorbis_File &oggFile) {
    return oggFile.os.e_o_s != 0;
}

// Appends bytes to the array, unless that would make it larger than one buffer takes:
// the load then stops at once rather than decode the rest of a sound that cannot play.
void append(ByteArray &bufferData, const void *bytes, std::size_t count, std::size_t maxBytes,
            OggVorbis_File &oggFile, const char *path) {
    if (count > maxBytes - std::min(maxBytes, bufferData.size)) {
        ov_clear(&oggFile);
        std::fprintf(stderr, "Cannot play %s: the sound is too long for one buffer...\n", path);
        endProcess(-1);
    }
    if (!appendBytes(bufferData, bytes, count))
        failDecoding(oggFile, path, "Out of memory decoding ");
}

void append(ByteArray &bufferData, const Samples &samples, std::size_t maxBytes,
            OggVorbis_File &oggFile, const char *path) {
    append(bufferData, samples.data, samples.count * 2, maxBytes, oggFile, path);
}

} // namespace

void loadOggFile(const char *path, ByteArray &bufferData, ALenum &format, ALsizei &freq) {
    loadOggFile(path, bufferData, format, freq,
                {static_cast<std::size_t>(std::numeric_limits<ALsizei>::max()),
                 alIsExtensionPresent("AL_EXT_MCFORMATS") == AL_TRUE});
}

void loadOggFile(const char *path, ByteArray &bufferData, ALenum &format, ALsizei &freq,
                 const OpenALLimits &limits) {
    // Open in binary mode; from a successful ov_open on, the decoder owns the stream.
    FILE *file = openForReading(path);
    if (!file) {
        std::fprintf(stderr, "Cannot open %s for reading...\n", path);
        endProcess(-1);
    }

    OggVorbis_File oggFile;
    if (ov_open(file, &oggFile, nullptr, 0) != 0) {
        std::fprintf(stderr, "Error opening %s for decoding...\n", path);
        endProcess(-1);
    }

    // The format and the rate come from the stream that is current after the open.
    // Vorbis allows rates up to 2^32-1; one that does not fit freq is passed as 0,
    // which OpenAL refuses, so that the file is reported instead of played at a
    // wrong speed.
    const vorbis_info *info = ov_info(&oggFile, -1);
    const Layout streamLayout = vorbisLayout(info->channels);
    if (streamLayout.empty())
        failChannels(oggFile, path, info->channels);
    const PlaybackFormat playback = playbackFormat(streamLayout, limits.multichannelFormats);
    const long rate = info->rate;
    format = playback.format;
    freq = rate <= std::numeric_limits<ALsizei>::max() ? static_cast<ALsizei>(rate) : 0;

    // libvorbisfile's open of a seekable file can leave the read position past audio
    // that fits in one page, which would then be lost: a chained file's first link, or
    // the one audio page of a file with garbage before it. Start again from the top.
    if (ov_seekable(&oggFile))
        ov_raw_seek(&oggFile, 0);

    // Decode until the end of the file, whatever link each read comes from. Each link
    // is brought onto the speakers and the rate of the first; mono and stereo links
    // that agree with it are appended exactly as decoded.
    std::int16_t array[16384];
    int bitStream;
    long bytes;
    int linkChannels = 0;
    long linkRate = 0;
    bool decoded = false;
    LinkConverter converter;
    do {
        bytes = readPastJoins(oggFile, array, sizeof array, bitStream);
        if (bytes < 0)
            failDecoding(oggFile, path, "Error decoding ");
        decoded = decoded || bytes > 0;

        const vorbis_info *link = ov_info(&oggFile, -1);
        if (bytes > 0 && (link->channels != linkChannels || link->rate != linkRate)) {
            append(bufferData, finishLink(converter), limits.maxBytes, oggFile, path);

            const Layout layout = vorbisLayout(link->channels);
            if (layout.empty())
                failChannels(oggFile, path, link->channels);
            // A rate that OpenAL refuses anyway is not worth resampling to.
            const long toRate = freq != 0 ? rate : link->rate;
            if (!startLink(converter, layout, link->rate, playback.layout, toRate))
                failDecoding(oggFile, path, "Error decoding ");
            linkChannels = link->channels;
            linkRate = link->rate;
        }

        if (!converts(converter)) {
            append(bufferData, array, static_cast<std::size_t>(bytes), limits.maxBytes, oggFile,
                   path);
        } else {
            const std::size_t frames = static_cast<std::size_t>(bytes) / 2 / linkChannels;
            append(bufferData, convertFrames(converter, array, frames), limits.maxBytes, oggFile,
                   path);
        }
    } while (bytes > 0);

    // A file damaged before its first sound can end without an error from libvorbisfile,
    // as one cut inside its first audio page does. Nothing decoded is a silent file only
    // if its stream ended whole; a file cut after some of its sound plays what it has.
    if (!decoded && !reachedEndOfStream(oggFile))
        failDecoding(oggFile, path, "Error decoding ");

    append(bufferData, finishLink(converter), limits.maxBytes, oggFile, path);
    ov_clear(&oggFile);
}
