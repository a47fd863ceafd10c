// Files damaged in every way a download, a disk or a hostile sender can: whatever the
// bytes, oggplay ends by itself, either having played (status 0, nothing written) or
// with one line that names the file (status 255).
#include "ogg_fixtures.h"
#include "own_ending.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Crosses two tables, one of functions that encode a good Ogg file and one of functions that
// damage such bytes in place, and runs oggplay once for each pairing. A test builds its source
// afresh, applies the damage, writes the result into a scratch directory and checks how the
// program ended. The helpers between the tables find pages, overwrite bytes and splice data in, so
// that a damage is a line or two. A new entry in either table becomes new tests without further
// code.
struct Source {
    const char *name;
    std::function<Bytes()> make;
};

// Two complete files back to back, where the sound changes from two channels at 44100 Hz to one at
// 22050 Hz. Page numbers count from the start of the whole file, so low ones damage the first part
// and the clamped last page lies in the second.
Bytes chainedFile() {
    Bytes file = encodeOgg(tones(2, 44100, 0.15, {440, 550}), 1);
    const Bytes second = encodeOgg(tones(1, 22050, 0.15, {660}), 2);
    file.insert(file.end(), second.begin(), second.end());
    return file;
}

const Source sources[] = {
    {"stereo",
     [] {
         return encodeOgg(tones(2, 44100, 0.3, {440, 550}));
     }},
    {"surround",
     [] {
         return encodeOgg(tones(6, 44100, 0.3, {300, 400, 500, 600, 700, 800}));
     }},
    {"chained", chainedFile},
};

// Offsets inside the file: the identification header packet starts after the first
// page's 28 header bytes.
constexpr std::size_t idPacket = 28;

// An index past the end gives the last page: with 5 pages, 1000 becomes 4. With no pages, size() -
// 1 wraps to the largest value, the index stays as it is and at() throws.
Page pageAt(const Bytes &file, std::size_t index) {
    const std::vector<Page> pages = oggPages(file);
    return pages.at(std::min(index, pages.size() - 1));
}

// Overwrites without growing the file: at() throws past its end. Resealing covers only the page
// that holds the first byte, so the bytes must not run into the next one. Without it an Ogg reader
// rejects the page by its checksum and the decoder never sees the damage.
void setBytes(Bytes &file, std::size_t offset, std::initializer_list<unsigned char> bytes,
              bool reseal) {
    std::size_t at = offset;
    for (unsigned char b : bytes)
        file.at(at++) = b;
    if (reseal) {
        for (const Page &page : oggPages(file))
            if (offset >= page.offset && offset < page.offset + page.length)
                resealPage(file, page.offset);
    }
}

// XOR with a nonzero value changes the byte whatever it was.
void flipMiddleOfPage(Bytes &file, std::size_t index, bool reseal) {
    const Page page = pageAt(file, index);
    const std::size_t middle = page.offset + page.length / 2;
    setBytes(file, middle, {static_cast<unsigned char>(file[middle] ^ 0xa5)}, reseal);
}

// An offset past the end appends. The garbage must not be the file itself, since a vector cannot
// insert its own range; callers pass a copy.
void splice(Bytes &file, std::size_t offset, const Bytes &garbage) {
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(std::min(offset, file.size())),
                garbage.begin(), garbage.end());
}

// The fixed seed gives the same bytes in every run, so a failure can be repeated.
Bytes noise(std::size_t size) {
    std::mt19937 random(7);
    Bytes bytes(size);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

struct Damage {
    const char *name;
    std::function<void(Bytes &)> apply;
};

// Page 0 is taken for the identification header, 1 for the setup header, 2 for the first audio and
// 1000 for the last page. In the identification packet, channels are at byte 11, the rate at 12 to
// 15, block sizes at 28 and the framing bit at 29; cutting after 15 bytes thus leaves three of the
// rate's four. For the block sizes, 0x8b makes the short one 2^11 and the long one 2^8.
const Damage damages[] = {
    // Cut short inside the headers, at and between pages.
    {"cut_in_first_page_header", [](Bytes &f) { f.resize(20); }},
    {"cut_in_identification_header", [](Bytes &f) { f.resize(idPacket + 15); }},
    {"cut_in_setup_header", [](Bytes &f) { f.resize(pageAt(f, 1).offset + 100); }},
    {"cut_after_the_headers", [](Bytes &f) { f.resize(pageAt(f, 2).offset); }},
    {"cut_in_first_audio_page",
     [](Bytes &f) { f.resize(pageAt(f, 2).offset + pageAt(f, 2).length / 2); }},
    {"cut_after_first_audio_page", [](Bytes &f) { f.resize(pageAt(f, 3).offset); }},
    {"cut_by_one_byte", [](Bytes &f) { f.pop_back(); }},
    // Bytes flipped, with and without a checksum that still fits.
    {"setup_header_flipped", [](Bytes &f) { flipMiddleOfPage(f, 1, true); }},
    {"audio_flipped_and_resealed", [](Bytes &f) { flipMiddleOfPage(f, 2, true); }},
    {"audio_flipped", [](Bytes &f) { flipMiddleOfPage(f, 2, false); }},
    {"last_page_flipped_and_resealed", [](Bytes &f) { flipMiddleOfPage(f, 1000, true); }},
    // Pages dropped or duplicated.
    {"setup_page_dropped",
     [](Bytes &f) {
         // The page is looked up before the erase, which moves everything after it. Later pages
         // keep their sequence numbers, which leaves a gap.
         const Page p = pageAt(f, 1);
         f.erase(f.begin() + p.offset, f.begin() + p.offset + p.length);
     }},
    {"first_audio_page_dropped",
     [](Bytes &f) {
         const Page p = pageAt(f, 2);
         f.erase(f.begin() + p.offset, f.begin() + p.offset + p.length);
     }},
    {"first_page_duplicated",
     [](Bytes &f) {
         const Page p = pageAt(f, 0);
         splice(f, p.offset, Bytes(f.begin() + p.offset, f.begin() + p.offset + p.length));
     }},
    {"audio_page_duplicated",
     [](Bytes &f) {
         const Page p = pageAt(f, 2);
         splice(f, p.offset, Bytes(f.begin() + p.offset, f.begin() + p.offset + p.length));
     }},
    {"whole_file_twice", [](Bytes &f) { splice(f, f.size(), Bytes(f)); }},
    // Header fields overwritten, with checksums that fit.
    {"no_channels", [](Bytes &f) { setBytes(f, idPacket + 11, {0}, true); }},
    {"255_channels", [](Bytes &f) { setBytes(f, idPacket + 11, {255}, true); }},
    {"rate_zero",
     [](Bytes &f) {
         setBytes(f, idPacket + 12, {0, 0, 0, 0}, true);
     }},
    {"rate_beyond_freq",
     [](Bytes &f) {
         // Little-endian 2^31, one more than a signed 32-bit integer holds.
         setBytes(f, idPacket + 12, {0, 0, 0, 0x80}, true);
     }},
    {"blocksizes_swapped", [](Bytes &f) { setBytes(f, idPacket + 28, {0x8b}, true); }},
    {"framing_bit_cleared", [](Bytes &f) { setBytes(f, idPacket + 29, {0}, true); }},
    {"granule_position_huge",
     [](Bytes &f) {
         // Byte 6 of a page header starts the 64-bit little-endian granule position; this is its
         // largest signed value.
         setBytes(f, pageAt(f, 2).offset + 6, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
                  true);
     }},
    {"granule_position_negative",
     [](Bytes &f) {
         setBytes(f, pageAt(f, 1000).offset + 6, {0, 0, 0, 0, 0, 0, 0, 0x80}, true);
     }},
    {"serial_number_of_audio_changed",
     [](Bytes &f) {
         setBytes(f, pageAt(f, 2).offset + 14, {0x5a, 0x5a}, true);
     }},
    {"segment_count_overstated",
     [](Bytes &f) { setBytes(f, pageAt(f, 2).offset + 26, {255}, true); }},
    // Garbage spliced in.
    {"noise_between_pages", [](Bytes &f) { splice(f, pageAt(f, 2).offset, noise(3000)); }},
    {"fake_page_in_audio",
     [](Bytes &f) {
         // A capture pattern and version 0, then noise where the other header fields belong. It
         // lands inside a real page, whose checksum is left as it was.
         Bytes fake = {'O', 'g', 'g', 'S', 0};
         const Bytes rest = noise(200);
         fake.insert(fake.end(), rest.begin(), rest.end());
         splice(f, pageAt(f, 2).offset + 40, fake);
     }},
    {"only_noise", [](Bytes &f) { f = noise(20000); }},
};

struct Case {
    const Source *source;
    const Damage *damage;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// otherwise a failure would show the raw bytes of two pointers.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.damage->name << " in " << c.source->name;
}

// Loops by reference because a Case keeps the addresses of the table entries, which last as long
// as the program.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const Source &source : sources)
        for (const Damage &damage : damages)
            cases.push_back({&source, &damage});
    return cases;
}

class DamagedFile : public testing::TestWithParam<Case> {};

TEST_P(DamagedFile, EndsWithOneLineOrPlays) {
    const std::string dir = scratchDir();
    const std::string path = dir + "damaged.ogg";
    Bytes file = GetParam().source->make();
    GetParam().damage->apply(file);
    writeFile(path, file);
    // OpenAL Soft's null driver needs no sound device. The temporary stream closes at the end of
    // its statement, so the file is complete before oggplay starts.
    const std::string conf = dir + "alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = null\n";

    const RunResult run = runProgram(OGGPLAY, {"oggplay", path}, {{"ALSOFT_CONF", conf}}, 20);

    expectOwnEnding(run, path);
}

// Test names such as stereo_cut_by_one_byte must be unique and hold only letters, digits and
// underscores, and so must the names in both tables.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedFile, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.source->name) + "_" +
                                    info.param.damage->name;
                         });

} // namespace
