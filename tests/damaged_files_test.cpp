// Files damaged in every way a download, a disk or a hostile sender can: whatever the
// bytes, oggplay ends by itself, either having played (status 0, nothing written) or
// with one line that names the file (status 255), and each file as its row says.
#include "ogg_fixtures.h"
#include "own_ending.h"
#include "player_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Source {
    const char *name;
    std::function<Bytes()> make;
    bool chained;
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
     },
     false},
    {"surround",
     [] {
         return encodeOgg(tones(6, 44100, 0.3, {300, 400, 500, 600, 700, 800}));
     },
     false},
    {"chained", chainedFile, true},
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

// How oggplay ends: it plays the sound it decoded (status 0, nothing written), or it
// reports the file in one line (status 255), as it does a file that decodes to nothing
// and does not end as a Vorbis stream ends, its last page marked as the end.
enum class Ending { Plays, Line };

// The audio of each one-link fixture, and of each link of the chained one, fits in one
// page: a damage to that page leaves no sound in a one-link fixture, and the other link
// of the chained one.
struct Damage {
    const char *name;
    std::function<void(Bytes &)> apply;
    Ending oneLink;
    Ending chained;
};

using E = Ending;

const Damage damages[] = {
    // Cut short inside the headers, at and between pages.
    {"cut_in_first_page_header", [](Bytes &f) { f.resize(20); }, E::Line, E::Line},
    {"cut_in_identification_header", [](Bytes &f) { f.resize(idPacket + 15); }, E::Line, E::Line},
    {"cut_in_setup_header", [](Bytes &f) { f.resize(pageAt(f, 1).offset + 100); }, E::Line,
     E::Line},
    {"cut_after_the_headers", [](Bytes &f) { f.resize(pageAt(f, 2).offset); }, E::Line, E::Line},
    {"cut_in_first_audio_page", [](Bytes &f) { f = cutInsidePage(f, 2); }, E::Line, E::Line},
    {"cut_after_first_audio_page", [](Bytes &f) { f.resize(pageAt(f, 3).offset); }, E::Line,
     E::Plays},
    {"cut_by_one_byte", [](Bytes &f) { f.pop_back(); }, E::Line, E::Plays},
    // Bytes flipped, with and without a checksum that still fits.
    {"setup_header_flipped", [](Bytes &f) { flipMiddleOfPage(f, 1, true); }, E::Line, E::Line},
    {"audio_flipped_and_resealed", [](Bytes &f) { flipMiddleOfPage(f, 2, true); }, E::Plays,
     E::Plays},
    {"audio_flipped", [](Bytes &f) { flipMiddleOfPage(f, 2, false); }, E::Line, E::Plays},
    {"last_page_flipped_and_resealed", [](Bytes &f) { flipMiddleOfPage(f, 1000, true); }, E::Plays,
     E::Plays},
    // Pages dropped or duplicated.
    {"setup_page_dropped",
     [](Bytes &f) {
         const Page p = pageAt(f, 1);
         f.erase(f.begin() + p.offset, f.begin() + p.offset + p.length);
     },
     E::Line, E::Line},
    {"first_audio_page_dropped",
     [](Bytes &f) {
         const Page p = pageAt(f, 2);
         f.erase(f.begin() + p.offset, f.begin() + p.offset + p.length);
     },
     E::Line, E::Plays},
    {"first_page_duplicated",
     [](Bytes &f) {
         const Page p = pageAt(f, 0);
         splice(f, p.offset, Bytes(f.begin() + p.offset, f.begin() + p.offset + p.length));
     },
     E::Line, E::Line},
    {"audio_page_duplicated",
     [](Bytes &f) {
         const Page p = pageAt(f, 2);
         splice(f, p.offset, Bytes(f.begin() + p.offset, f.begin() + p.offset + p.length));
     },
     E::Line, E::Line},
    // A one-link file twice repeats its serial number, which libvorbisfile reports as
    // damage; the chained file twice has no two links of one serial number in a row.
    {"whole_file_twice", [](Bytes &f) { splice(f, f.size(), Bytes(f)); }, E::Line, E::Plays},
    // Header fields overwritten, with checksums that fit.
    {"no_channels", [](Bytes &f) { setBytes(f, idPacket + 11, {0}, true); }, E::Line, E::Line},
    {"255_channels", [](Bytes &f) { setBytes(f, idPacket + 11, {255}, true); }, E::Line, E::Line},
    {"rate_zero",
     [](Bytes &f) {
         setBytes(f, idPacket + 12, {0, 0, 0, 0}, true);
     },
     E::Line, E::Line},
    {"rate_beyond_freq",
     [](Bytes &f) {
         setBytes(f, idPacket + 12, {0, 0, 0, 0x80}, true);
     },
     E::Line, E::Line},
    {"blocksizes_swapped", [](Bytes &f) { setBytes(f, idPacket + 28, {0x8b}, true); }, E::Line,
     E::Line},
    {"framing_bit_cleared", [](Bytes &f) { setBytes(f, idPacket + 29, {0}, true); }, E::Line,
     E::Line},
    {"granule_position_huge",
     [](Bytes &f) {
         setBytes(f, pageAt(f, 2).offset + 6, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
                  true);
     },
     E::Plays, E::Plays},
    {"granule_position_negative",
     [](Bytes &f) {
         setBytes(f, pageAt(f, 1000).offset + 6, {0, 0, 0, 0, 0, 0, 0, 0x80}, true);
     },
     E::Plays, E::Plays},
    {"serial_number_of_audio_changed",
     [](Bytes &f) {
         setBytes(f, pageAt(f, 2).offset + 14, {0x5a, 0x5a}, true);
     },
     E::Line, E::Line},
    {"segment_count_overstated",
     [](Bytes &f) { setBytes(f, pageAt(f, 2).offset + 26, {255}, true); }, E::Line, E::Line},
    // Garbage spliced in. Noise before a one-link file's only audio page, which ends the
    // stream, leaves libvorbisfile's open of the file past that page.
    {"noise_between_pages", [](Bytes &f) { splice(f, pageAt(f, 2).offset, noise(3000)); }, E::Plays,
     E::Plays},
    {"fake_page_in_audio",
     [](Bytes &f) {
         Bytes fake = {'O', 'g', 'g', 'S', 0};
         const Bytes rest = noise(200);
         fake.insert(fake.end(), rest.begin(), rest.end());
         splice(f, pageAt(f, 2).offset + 40, fake);
     },
     E::Line, E::Line},
    {"only_noise", [](Bytes &f) { f = noise(20000); }, E::Line, E::Line},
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

bool holdsSound(const Wav &wav) {
    return std::any_of(wav.samples.begin(), wav.samples.end(),
                       [](std::int16_t sample) { return sample != 0; });
}

class DamagedFile : public Player, public testing::WithParamInterface<Case> {};

TEST_P(DamagedFile, EndsAsItsRowSays) {
    const Case c = GetParam();
    Bytes file = c.source->make();
    c.damage->apply(file);
    const std::string path = fixture("damaged.ogg", file);

    const RunResult run = play(path);

    expectOwnEnding(run, path);
    const Ending ending = c.source->chained ? c.damage->chained : c.damage->oneLink;
    if (ending == Ending::Line) {
        EXPECT_EQ(run.status, 255);
    } else {
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(holdsSound(readWav(capture))) << "nothing played";
    }
}

// Test names such as stereo_cut_by_one_byte must be unique and hold only letters, digits and
// underscores, and so must the names in both tables.
INSTANTIATE_TEST_SUITE_P(Damages, DamagedFile, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.source->name) + "_" +
                                    info.param.damage->name;
                         });

} // namespace
