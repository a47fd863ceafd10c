/*
 * Builds Ogg Vorbis files in memory, damages them a page at a time and decodes files back to
 * 16-bit samples. encodeOgg pulls its input on demand from the Signal's function, so the sound
 * need not be stored first. Page edits start from the offsets and lengths that oggPages reads from
 * the headers, and a page edited in place needs resealPage afterwards for its checksum to match. A
 * refused encoding, a failed decode or a failed write throws std::runtime_error.
 */
#include "ogg_fixtures.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

Signal tones(int channels, long rate, double seconds, std::vector<double> frequencies) {
    const long frames = std::lround(seconds * static_cast<double>(rate));
    // The lambda outlives this call, so it holds copies. A channel without a frequency throws only
    // when sampled, which lets a signal of 0 frames come with an empty list.
    return {channels, rate, frames, [rate, frequencies](int channel, long frame) {
                const double t = static_cast<double>(frame) / static_cast<double>(rate);
                return static_cast<float>(0.4 * std::cos(2 * M_PI * frequencies.at(channel) * t));
            }};
}

namespace {

// The page points into the stream's own storage, which later calls on the stream may reuse, so
// both parts are copied out at once.
void appendPage(Bytes &out, const ogg_page &page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

Bytes encodeOgg(const Signal &signal, int serial) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, signal.channels, signal.rate, 0.4f) != 0)
        throw std::runtime_error("libvorbisenc refuses this channel count or rate");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    // The three headers, flushed so that the audio starts on a page of its own.
    Bytes out;
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        appendPage(out, page);

    // Feed the samples in blocks; a block of 0 frames marks the end of the stream.
    long done = 0;
    long count;
    do {
        // 13230 frames go in as 12 blocks of 1024, one of 942 and then the closing 0.
        count = std::min(1024L, signal.frames - done);
        if (count > 0) {
            float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int c = 0; c < signal.channels; ++c)
                for (long i = 0; i < count; ++i)
                    buffer[c][i] = signal.sample(c, done + i);
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        done += count;
        // This also runs after the closing 0, when the encoder hands out the blocks it held back.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    appendPage(out, page);
            }
        }
    } while (count > 0);
    // pageout keeps packets until a page is full enough; this forces out the rest.
    while (ogg_stream_flush(&stream, &page))
        appendPage(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool machineIsBigEndian() {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

Decoded decodeOgg(const std::string &path) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        throw std::runtime_error("libvorbisfile cannot open " + path);
    Decoded decoded;
    // Before any read, -1 means the first link. Later links are appended as they decode, even
    // where their channels or rate differ.
    decoded.channels = ov_info(&file, -1)->channels;
    decoded.rate = ov_info(&file, -1)->rate;
    char chunk[4096];
    int link;
    long bytes;
    // A hole in the data gives a negative count, as an error does, so the loop ends at the first
    // one.
    while ((bytes = ov_read(&file, chunk, sizeof chunk, machineIsBigEndian(), 2, 1, &link)) > 0)
        decoded.bytes.insert(decoded.bytes.end(), chunk, chunk + bytes);
    // Comes before the throw, so that the file is closed on failure too.
    ov_clear(&file);
    if (bytes < 0)
        throw std::runtime_error("libvorbisfile cannot decode " + path);
    return decoded;
}

std::vector<std::int16_t> samplesOf(const std::vector<char> &bytes) {
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // memcpy may not be given the null pointers of empty vectors, even for no bytes.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<Page> oggPages(const Bytes &file) {
    std::vector<Page> pages;
    std::size_t at = 0;
    while (at + 27 <= file.size()) {
        // The last of the 27 fixed header bytes counts the segments, whose sizes follow: two of
        // 255 and 10 make 27 + 2 + 265 = 294. The length is what the header claims and may pass
        // the end of a cut file.
        const std::size_t segments = file[at + 26];
        std::size_t length = 27 + segments;
        for (std::size_t i = 0; i < segments && at + 27 + i < file.size(); ++i)
            length += file[at + 27 + i];
        pages.push_back({at, length});
        at += length;
    }
    return pages;
}

Bytes cutInsidePage(Bytes file, std::size_t index) {
    const Page page = oggPages(file).at(index);
    file.resize(page.offset + page.length / 2);
    return file;
}

// The offset must be where a page starts, with at least 27 bytes left, or at(0) throws.
void resealPage(Bytes &file, std::size_t offset) {
    // The Ogg checksum: CRC-32 with polynomial 0x04c11db7, not reflected, initial
    // value 0, computed over the page with its checksum field set to zero.
    // A damaged page may claim more bytes than the file has left.
    const std::size_t length = std::min(
        oggPages(Bytes(file.begin() + offset, file.end())).at(0).length, file.size() - offset);
    for (int i = 22; i < 26; ++i)
        file[offset + i] = 0;
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint32_t>(file[offset + i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    // Stored low byte first: 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i)
        file[offset + 22 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

void writeFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty, without an exception.
Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
