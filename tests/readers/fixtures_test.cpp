// The readers over real files from elsewhere (../shared/fixtures), against the values
// of their reference sidecars (*.ref.json) where our rules agree with them. Skipped when
// the folder is absent.

#include "support/format_builders.h"

#include "readers/id3.h"
#include "readers/id3_internal.h"
#include "readers/pbp.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

using namespace korvi::test;
namespace fs = std::filesystem;

// The fixture folder comes from the build as the KORVI_FIXTURES_DIR definition.
const fs::path kFixtures = KORVI_FIXTURES_DIR;

// The macro expands to a bare if without braces, so it must stand as a whole statement of its own.
// GTEST_SKIP() there leaves the test when the subfolder is absent.
#define SKIP_WITHOUT(folder)                                                                       \
    if (!fs::is_directory(kFixtures / (folder)))                                                   \
    GTEST_SKIP() << "fixtures not found: " << (kFixtures / (folder)).string()

// The tags are compared whole, so any field an entry does not list keeps its default value, and
// the read tag must leave that field at the same default.
struct ID3Expectation {
    const char* file;
    bool v2;
    ID3Tag tag; // fields the ID3v2 reader gives
    bool v1;
    ID3Tag v1tag;
};

// The sidecars' values, with these differences from the reference reader:
// - silence-44-s: two TPE1 frames ("piman", "jzig"); the reference joins them, the
//   last frame read wins here.
// - id3v1v2-combined, too-short: several COMM frames; the reference shows the first in
//   file order, here the one without description wins (else the last one).
// - bad-POPM-frame: an ID3v2.4 TCON "12" is the genre "Other", as the reference says.
const ID3Expectation kID3Files[] = {
    {"97-unknown-23-update.mp3",
     true,
     {"aaaaaaaaaaaaaaaaaaaaaaa vvvvvvvvvvvvvvvvveeeeeerrrrrrrrrrrrrrrryyyyyyyyyyyyy "
      "loooooooooooooooooooooooooooooonnnnnnggggggggggggg artist name",
      "",
      "aaaaaaaaaaaaaaaaaaaaaaa vvvvvvvvvvvvvvvvveeeeeerrrrrrrrrrrrrrrryyyyyyyyyyyyy "
      "loooooooooooooooooooooooooooooonnnnnnggggggggggggg "
      "ttttttttttttttttiiiiiiiiiiiiiittttttttttllllllllllllllleeeeeeeeeeeeeeeeeee"},
     true,
     {"aaaaaaaaaaaaaaaaaaaaaaa vvvvvv", "", "aaaaaaaaaaaaaaaaaaaaaaa vvvvvv"}},
    {"audacious-trailing-id32-id31.mp3",
     true,
     {"piman", "Quod Libet Test Data", "Silence", "2004", "Silence", "safsdf", "2"},
     false,
     {}},
    {"bad-POPM-frame.mp3",
     true,
     {"she", "emit and exude", "Emit and exude", "2004", "Other", "h\xC3\xA4st", "4", "", "", "",
      "pjat lain"},
     false,
     {}},
    {"bad-TYER-frame.mp3",
     true,
     {"", "", "This track has an invalid TYER frame, that used to be able to break Mutagen",
      "\xC3\xBE\xC3\xBF"},
     true,
     {"From 1.01 To 1.02", "Splitted by Mp3Splt v. 2.1", "bad-TYER-frame.mp3", "", "",
      "http://mp3splt.sf.net"}},
    {"emptyfile.mp3", false, {}, false, {}},
    {"id3v1v2-combined.mp3",
     true,
     {"Anais Mitchell", "", "cosmic american", "2004", "",
      "Waterbug Records, www.anaismitchell.com", "3/11", "iTunes v4.6"},
     true,
     {"Anais Mitchell", "Hymns for the Exiled", "cosmic american", "1337", "", "v1 comment", "3"}},
    {"id3v22-test.mp3",
     true,
     {"Anais Mitchell", "Hymns for the Exiled", "cosmic american", "2004", "",
      "Waterbug Records, www.anaismitchell.com", "3/11", "iTunes v4.6"},
     false,
     {}},
    {"id3v23_unsynch.id3",
     true,
     {"Nina Simone", "100% Jazz", "My babe just cares for me", "", "", "", "03"},
     false,
     {}},
    {"id3v24_extended_header.id3",
     true,
     {"Snild Dolkow", "Mutagen Bug Reports", "One Second of Silence", "2023", "Relaxation..? :)",
      "This is a comment!", "1"},
     false,
     {}},
    {"issue_21.id3",
     true,
     {"FatBoy Slim", "Better Living Through Chemistr", "Punk To Funk", "1996", "Bigbeat", "", "9"},
     false,
     {}},
    {"no-tags.mp3", false, {}, false, {}},
    {"silence-44-s.mp3",
     true,
     {"jzig", "Quod Libet Test Data", "Silence", "2004", "Silence", "", "02/10"},
     true,
     {"piman", "Quod Libet Test Data", "Silence", "2004", "", "", "2"}},
    {"too-short.mp3",
     true,
     {"Hieroglyph", "Hieroglyph", "Track 10", "", "", "10", "10/10", "iTunes v4.9.0.17"},
     false,
     {}},
};

TEST(Fixtures, ID3TagsMatchTheReferenceValues)
{
    SKIP_WITHOUT("id3");
    // Each reader fills a fresh tag. Its return value and every field must match, so for an
    // untagged file a reader that fails must leave the tag at its default.
    for (const ID3Expectation& e : kID3Files) {
        fs::path path = kFixtures / "id3" / e.file;
        ASSERT_TRUE(fs::exists(path)) << e.file;
        ID3Tag v2;
        EXPECT_EQ(ReadID3v2Tag(path, v2), e.v2) << e.file;
        EXPECT_EQ(v2, e.tag) << e.file;
        ID3Tag v1;
        EXPECT_EQ(ReadID3v1Tag(path, v1), e.v1) << e.file;
        EXPECT_EQ(v1, e.v1tag) << e.file;
    }
}

// Every fixture but the sidecars has its title rewritten in a copy. Everything after the tag must
// stay byte for byte as it was, and the new tag must read back as written.
TEST(Fixtures, EveryID3FileReadsAndRewritesSafely)
{
    SKIP_WITHOUT("id3");
    TempDir dir;
    for (const auto& entry : fs::directory_iterator(kFixtures / "id3")) {
        if (entry.path().extension() == ".json")
            continue;
        const std::string name = entry.path().filename().string();
        const Bytes original = ReadAll(entry.path());
        platform::MemorySource source{platform::ByteView(original)};
        // A value is required for every file here, tagged or not, so the old tag's end is known
        // before the copy is changed.
        const auto oldSize = id3::GetID3v2TagSize(source);
        ASSERT_TRUE(oldSize.has_value()) << name;

        // The cell edit: read, change the title, write back.
        fs::path copy = dir.write(name, original);
        ID3Tag tag;
        // The v1 tag is the fallback, so a file with only ID3v1 carries those fields into its new
        // v2 tag; `found` only labels the failure message.
        bool found = ReadID3v2Tag(copy, tag) || ReadID3v1Tag(copy, tag);
        tag.Title = "Edited \xE2\x9C\x93";
        ASSERT_TRUE(WriteID3v2Tag(copy, tag)) << name;

        Bytes written = ReadAll(copy);
        // The new tag's length is the 10-byte header plus the size field at bytes 6 to 9 of what
        // was written.
        const std::uint64_t newSize =
            10 + id3::ReadBigEndianLong(platform::ByteView(written).mid(6, 4), true);
        EXPECT_EQ(Bytes(written.begin() + static_cast<std::ptrdiff_t>(newSize), written.end()),
                  Bytes(original.begin() + static_cast<std::ptrdiff_t>(*oldSize), original.end()))
            << name;
        ID3Tag back;
        ASSERT_TRUE(ReadID3v2Tag(copy, back)) << name;
        EXPECT_EQ(back, tag) << name << (found ? "" : " (no tag before)");
    }
}

// icon0 is the PNG's expected size in bytes; 0 means ExtractPBPIcon0 must return false.
struct PBPExpectation {
    const char* folder;
    const char* title;
    std::uint64_t icon0; // 0: no ICON0 section
    bool pic1;
};

const PBPExpectation kPBPs[] = {
    {"CrappyBird", "LuaPlayer Plus", 11412, false},
    {"FontConfirmation", "FontConfirmation", 0, false},
    {"HELLOPSP", "Hello World(V1.01 GCC4.0.0)", 12152, false},
};

TEST(Fixtures, EBOOTTitlesAndPictures)
{
    SKIP_WITHOUT("psp/PSP/GAME");
    TempDir dir;
    for (const PBPExpectation& e : kPBPs) {
        fs::path pbp = kFixtures / "psp/PSP/GAME" / e.folder / "EBOOT.PBP";
        EXPECT_EQ(GetPBPSFOValue(pbp, "TITLE"), e.title) << e.folder;
        // Keys are expected to match without regard to case, so "title" finds the TITLE entry.
        EXPECT_EQ(GetPBPSFOValue(pbp, "title"), e.title) << e.folder;
        EXPECT_EQ(GetPBPSFOValue(pbp, "CATEGORY"), "MG") << e.folder;

        fs::path icon = dir / (std::string(e.folder) + "-icon0.png");
        EXPECT_EQ(ExtractPBPIcon0(pbp, icon), e.icon0 != 0) << e.folder;
        if (e.icon0 != 0) {
            Bytes png = ReadAll(icon);
            EXPECT_EQ(png.size(), e.icon0) << e.folder;
            // The extracted bytes must begin with the PNG signature, so the section is written out
            // as is.
            EXPECT_TRUE(platform::ByteView(png).matches(0, "\x89PNG")) << e.folder;
        }
        // No package here has a PIC1 section; every extraction writes to the same path in dir.
        EXPECT_EQ(ExtractPBPPic1(pbp, dir / "pic1.png"), e.pic1) << e.folder;
    }
    EXPECT_EQ(GetPBPSFOValue(kFixtures / "psp/PSP/GAME/FontConfirmation/EBOOT.PBP", "DISC_ID"),
              "UCJS10041");
}

struct SaveExpectation {
    const char* folder;
    const char* title;
    const char* saveTitle;
    const char* detail;
};

const SaveExpectation kSaves[] = {
    {"ULUS10450STORE.000", "Silent Hill: Shattered Memories", "JERRY",
     "Silent Hill: Shattered Memories Save"},
    {"UCES00995_DATA00", "PATAPON", "DAHHSE CNCTEMS", "\n"},
    {"ULJM05681MAIN00", "初音ミク -Project DIVA- 2nd", "システムデータ", " 46時間 4分40秒"},
};

TEST(Fixtures, SaveDataValues)
{
    SKIP_WITHOUT("psp/PSP/SAVEDATA");
    // Lookups succeed with mixed-case keys such as "SAVEDATA_detail". Values are compared exactly,
    // even a lone newline or non-ASCII text, and a missing key gives an empty string.
    for (const SaveExpectation& e : kSaves) {
        fs::path sfo = kFixtures / "psp/PSP/SAVEDATA" / e.folder / "PARAM.SFO";
        EXPECT_EQ(GetSFOValue(sfo, "TITLE"), e.title) << e.folder;
        EXPECT_EQ(GetSFOValue(sfo, "SAVEDATA_TITLE"), e.saveTitle) << e.folder;
        EXPECT_EQ(GetSFOValue(sfo, "SAVEDATA_detail"), e.detail) << e.folder;
        EXPECT_EQ(GetSFOValue(sfo, "SAVEDATA_DIRECTORY"), e.folder) << e.folder;
        EXPECT_EQ(GetSFOValue(sfo, "CATEGORY"), "MS") << e.folder;
        EXPECT_EQ(GetSFOValue(sfo, "NO_SUCH_KEY"), "") << e.folder;
    }
}

TEST(Fixtures, LooseSFOFiles)
{
    SKIP_WITHOUT("psp/sfo");
    fs::path pi = kFixtures / "psp/sfo/Pi-Calc.PARAM.SFO";
    // The title's trailing spaces are part of the stored value and are kept.
    EXPECT_EQ(GetSFOValue(pi, "TITLE"), "Pi Calc     ");
    EXPECT_EQ(GetSFOValue(pi, "CATEGORY"), "MG");

    // The loose copy and the section inside the package read the same.
    fs::path loose = kFixtures / "psp/sfo/FontConfirmation.PARAM.SFO";
    fs::path pbp = kFixtures / "psp/PSP/GAME/FontConfirmation/EBOOT.PBP";
    // For each of these keys the SFO inside the package must give the same value as the loose
    // copy.
    for (const char* key : {"BOOTABLE", "CATEGORY", "DISC_ID", "DISC_VERSION", "PARENTAL_LEVEL",
                            "PSP_SYSTEM_VER", "REGION", "TITLE"})
        EXPECT_EQ(GetSFOValue(loose, key), GetPBPSFOValue(pbp, key)) << key;
    EXPECT_EQ(GetSFOValue(loose, "TITLE"), "FontConfirmation");
    EXPECT_EQ(GetSFOValue(loose, "DISC_VERSION"), "1.00");
}

// Each file of the stick, package or not, and each package cut short: the package
// readers answer from the header offsets alone (the signature is not looked at), so a
// picture comes out exactly when its section lies inside the file, byte for byte, and
// nothing is written otherwise; a file that is no parameter block gives no value.
TEST(Fixtures, EveryPSPFileIsReadWithoutHarm)
{
    SKIP_WITHOUT("psp");
    TempDir dir;
    const fs::path out = dir / "picture.png";
    // The section between header fields `first` and `first + 1`, when it is whole.
    auto section = [](const Bytes& file, std::size_t first) -> std::optional<Bytes> {
        platform::ByteView v(file);
        auto start = v.u32le(4 * first), end = v.u32le(4 * first + 4);
        if (file.size() < 40 || !start || !end || *end <= *start || *end > file.size())
            return std::nullopt;
        return Bytes(file.begin() + *start, file.begin() + *end);
    };
    // For ICON0 (fields 3 and 4) and PIC1 (fields 6 and 7), the return value, the existence of the
    // output and its bytes must all agree with section(). The output is removed each time so no
    // earlier file passes for a later one. The package's TITLE must equal what the SFO section
    // (fields 2 and 3) holds, or be empty.
    auto check = [&](const fs::path& p, const Bytes& bytes, const std::string& what) {
        for (auto [extract, first] : {std::pair{&ExtractPBPIcon0, std::size_t{3}},
                                      std::pair{&ExtractPBPPic1, std::size_t{6}}}) {
            const std::optional<Bytes> expected = section(bytes, first);
            EXPECT_EQ(extract(p, out), expected.has_value()) << what << " field " << first;
            EXPECT_EQ(fs::exists(out), expected.has_value()) << what << " field " << first;
            if (expected && fs::exists(out)) {
                EXPECT_EQ(ReadAll(out), *expected) << what << " field " << first;
            }
            fs::remove(out);
        }
        const std::optional<Bytes> sfo = section(bytes, 2);
        EXPECT_EQ(GetPBPSFOValue(p, "TITLE"),
                  sfo ? GetSFOValue(platform::ByteView(*sfo), "TITLE") : "")
            << what;
    };

    // Every regular file under psp is walked, save data and loose SFOs included, and each is run
    // through the package readers too.
    int packages = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kFixtures / "psp")) {
        if (!entry.is_regular_file())
            continue;
        const fs::path& p = entry.path();
        const Bytes whole = ReadAll(p);
        check(p, whole, p.string());
        // Files not named PARAM.SFO must give no parameter values, so the SFO reader has to reject
        // bytes that do not form a parameter block.
        if (!p.filename().string().ends_with("PARAM.SFO")) {
            EXPECT_EQ(GetSFOValue(p, "TITLE"), "") << p;
            EXPECT_EQ(GetSFOValue(p, "SAVEDATA_TITLE"), "") << p;
        }
        if (p.filename() != "EBOOT.PBP")
            continue;
        ++packages;
        EXPECT_NE(GetPBPSFOValue(p, "TITLE"), "") << p;
        // Cut in the header, and one byte short of the end of each section.
        std::vector<std::size_t> cuts = {0, 20, 39};
        for (std::size_t field = 2; field <= 8; ++field) {
            if (auto end = platform::ByteView(whole).u32le(4 * field);
                end && *end > 0 && *end <= whole.size())
                cuts.push_back(*end - 1);
        }
        for (std::size_t size : cuts) {
            const Bytes cutBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            // Every cut is written over the same file, so each check sees only the current cut.
            const fs::path cut = dir.write("cut/EBOOT.PBP", cutBytes);
            check(cut, cutBytes, p.string() + " cut at " + std::to_string(size));
        }
    }
    // At least one EBOOT.PBP must have been found, so the cut checks actually ran.
    EXPECT_GT(packages, 0);
}

} // namespace
} // namespace korvi
