// Compares two recordings of OpenAL Soft's wave writer byte for byte. The device plays
// silence from its opening until the sound starts, for as long as the load and the start
// took in that run, and again from the end of the sound until it is closed, so that only
// the silence around the sound may differ in length: the sound itself, from its first
// frame that is not silent to its last, must be the same bytes, and so must the headers
// apart from their sizes, which must each agree with the length of their own file.
#include "ogg_fixtures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::uint32_t le(const Bytes &b, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

struct Capture {
    Bytes file;
    std::size_t data = 0;       // where the samples start
    std::size_t frameBytes = 0; // the fmt chunk's block align
    std::size_t first = 0;      // the first frame that is not silent
    std::size_t end = 0;        // the frame after the last one that is not silent
    std::size_t frames() const {
        return (file.size() - data) / frameBytes;
    }
};

bool silent(const Capture &c, std::size_t frame) {
    const auto *at = c.file.data() + c.data + frame * c.frameBytes;
    return std::all_of(at, at + c.frameBytes, [](unsigned char b) { return b == 0; });
}

// Empty where the file is a wave writer's recording whose sizes agree with its length.
std::string read(const char *path, Capture &c) {
    c.file = readFile(path);
    const Bytes &f = c.file;
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 ||
        std::memcmp(f.data() + 8, "WAVE", 4) != 0)
        return "no WAV file";
    std::size_t at = 12;
    while (c.data == 0 && at + 8 <= f.size()) {
        const std::size_t size = le(f, at + 4, 4);
        if (std::memcmp(f.data() + at, "fmt ", 4) == 0 && at + 8 + 14 <= f.size())
            c.frameBytes = le(f, at + 8 + 12, 2);
        else if (std::memcmp(f.data() + at, "data", 4) == 0)
            c.data = at + 8;
        at += 8 + size + (size & 1);
    }
    if (c.data == 0 || c.frameBytes == 0)
        return "no fmt or data chunk";
    if (le(f, 4, 4) != f.size() - 8 || le(f, c.data - 4, 4) != f.size() - c.data)
        return "the sizes in the header do not agree with the file's length";
    while (c.first < c.frames() && silent(c, c.first))
        ++c.first;
    c.end = c.frames();
    while (c.end > c.first && silent(c, c.end - 1))
        --c.end;
    return "";
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "Syntax: %s A.wav B.wav\n", argc > 0 ? argv[0] : "compare_captures");
        return 2;
    }
    Capture a, b;
    for (auto [path, capture] : {std::pair{argv[1], &a}, std::pair{argv[2], &b}})
        if (const std::string why = read(path, *capture); !why.empty()) {
            std::fprintf(stderr, "%s: %s\n", path, why.c_str());
            return 2;
        }

    Bytes headerA(a.file.begin(), a.file.begin() + static_cast<long>(a.data));
    Bytes headerB(b.file.begin(), b.file.begin() + static_cast<long>(b.data));
    for (Bytes *header : {&headerA, &headerB}) {
        std::fill_n(header->begin() + 4, 4, 0);
        std::fill_n(header->end() - 4, 4, 0);
    }
    if (headerA != headerB) {
        std::printf("different headers\n");
        return 1;
    }

    const unsigned char *soundA = a.file.data() + a.data + a.first * a.frameBytes;
    const unsigned char *soundB = b.file.data() + b.data + b.first * b.frameBytes;
    const std::size_t bytesA = (a.end - a.first) * a.frameBytes;
    const std::size_t bytesB = (b.end - b.first) * b.frameBytes;
    const std::size_t same =
        static_cast<std::size_t>(
            std::mismatch(soundA, soundA + std::min(bytesA, bytesB), soundB).first - soundA) /
        a.frameBytes;
    const bool identical = bytesA == bytesB && same == a.end - a.first;
    std::printf("%s: %zu and %zu frames of sound, the same for %zu; silence of %zu and %zu "
                "frames before it, %zu and %zu after; files of %zu and %zu bytes\n",
                identical ? "identical" : "DIFFERENT", a.end - a.first, b.end - b.first, same,
                a.first, b.first, a.frames() - a.end, b.frames() - b.end, a.file.size(),
                b.file.size());
    return identical ? 0 : 1;
}
