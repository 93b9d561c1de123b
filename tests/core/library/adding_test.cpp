#include "core/library/adding.h"
#include "core/library/app_state.h"
#include "support/fat_stick.h"
#include "support/format_builders.h"
#include "support/picture_builders.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace korvi {
namespace {

// An ID3v2.3 tag of Latin-1 text frames, followed by a little "audio".
std::string mp3WithTag(const std::vector<std::pair<std::string, std::string>>& frames)
{
    test::ID3v2Builder tag;
    for (auto& [id, text] : frames)
        tag.text(id, text);
    test::Bytes bytes = test::Cat({tag.build(), test::Audio(64)});
    return std::string(bytes.begin(), bytes.end());
}

// A 3 by 2 pixel, 24-bit BMP.
std::string tinyBmp()
{
    const int w = 3, h = 2, row = 12; // 9 bytes of pixels padded to 12
    std::uint32_t size = 54 + row * h;
    auto le32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    std::string s = "BM" + le32(size) + le32(0) + le32(54);
    s += le32(40) + le32(w) + le32(h) + std::string{1, 0, 24, 0} + le32(0) + le32(row * h) +
         le32(2835) + le32(2835) + le32(0) + le32(0);
    return s + std::string(row * h, '\x7F');
}

std::vector<std::string> childNames(pugi::xml_node item)
{
    std::vector<std::string> out;
    for (pugi::xml_node c : item.children())
        out.push_back(c.name());
    return out;
}

class Adding : public ::testing::Test {
protected:
    void SetUp() override { pf.load(); }
    pugi::xml_node item(const std::string& id) { return pf.app.gDBDoc.GetDBItemNode(id); }
    std::string field(const std::string& id, const char* f)
    {
        return pf.app.gDBDoc.GetDBItemElement(id, f);
    }

    test::ProgramFolder pf;
};

TEST_F(Adding, TypeFromExtension)
{
    std::pair<std::string, int> cases[] = {{"/a/x.mp3", 5},  {"/a/X.MP3", 5},  {"/a/x.wma", 5},
                                           {"/a/x.mp4", 3},  {"/a/x.JPG", 0},  {"/a/EBOOT.PBP", 11},
                                           {"/a/x.txt", -1}, {"/a/noext", -1}, {"/a.b/noext", -1}};
    for (auto& [path, type] : cases)
        EXPECT_EQ(TypeCode(GetTypeFromExtension(pf.app, path)), type) << path;
    // The lists are compared as stored: an upper-case entry never matches.
    pf.app.gMusicFormats = {"OGG"};
    EXPECT_EQ(GetTypeFromExtension(pf.app, "/a/x.ogg"), ItemType::None);
}

TEST_F(Adding, ElementsInOrderPerType)
{
    auto tagged = pf.dir.write(
        "in/tagged.mp3",
        mp3WithTag(
            {{"TIT2", "It's a song"}, {"TPE1", "Band"}, {"TALB", "Record"}, {"TCON", "(17)"}}));
    auto plain = pf.dir.write("in/plain.mp3", std::string(300, '\xFF'));
    auto wma = pf.dir.write("in/Some Track.wma", "wma");
    auto m4a = pf.dir.write("in/other.m4a", "m4a");
    auto pic = pf.dir.write("in/Holiday Pic.bmp", tinyBmp());
    auto broken = pf.dir.write("in/broken.jpg", "not a picture");
    auto video = pf.dir.write("in/clip.mp4", std::string(100, '\0'));

    std::string id = AddFileToDB(pf.app, tagged.string());
    EXPECT_EQ(childNames(item(id)),
              (std::vector<std::string>{"id", "type", "format", "name", "artist", "album",
                                        "musicgenre", "path", "size"}));
    EXPECT_EQ(field(id, "name"), "It's a song");
    EXPECT_EQ(StoredText(item(id).child("name")), "It#039s a song");
    EXPECT_EQ(field(id, "musicgenre"), "Rock");
    EXPECT_EQ(field(id, "size"), std::to_string(std::filesystem::file_size(tagged)));
    EXPECT_EQ(id.substr(0, 3), "mu_");

    for (const auto& p : {plain, m4a, wma}) {
        id = AddFileToDB(pf.app, p.string());
        EXPECT_EQ(childNames(item(id)),
                  (std::vector<std::string>{"id", "type", "format", "name", "artist", "album",
                                            "musicgenre", "path", "size"}));
    }
    EXPECT_EQ(field(id, "name"), "Some Track");

    id = AddFileToDB(pf.app, pic.string());
    EXPECT_EQ(childNames(item(id)),
              (std::vector<std::string>{"id", "type", "format", "path", "size", "name", "sizeh",
                                        "sizew", "photogenre", "magname", "issue"}));
    EXPECT_EQ(field(id, "name"), "Holiday Pic");
    EXPECT_EQ(field(id, "sizew"), "3");
    EXPECT_EQ(field(id, "sizeh"), "2");
    id = AddFileToDB(pf.app, broken.string());
    EXPECT_EQ(field(id, "sizew"), "0");

    id = AddFileToDB(pf.app, video.string());
    EXPECT_EQ(childNames(item(id)),
              (std::vector<std::string>{"id", "type", "format", "path", "size", "name", "thumbpath",
                                        "vidgenre", "series"}));
}

// A song without a tag, or a tag without a title, and a video without a title are
// named by their file, and reading them logs nothing. An "ID3" start of an unknown
// version is no tag, so the ID3v1 tag behind it is read.
TEST_F(Adding, ItemsWithoutATitleAreNamedByTheirFile)
{
    auto v1 = [](const std::string& title) {
        return test::ID3v1({title, "V1 Artist", "V1 Album", "2001", "", 0, 17});
    };
    auto bytes = [](const test::Bytes& b) { return std::string(b.begin(), b.end()); };
    struct Case {
        std::string file, content, name, artist;
    } cases[] = {
        {"Untagged Song.mp3", std::string(300, '\xFF'), "Untagged Song", ""},
        {"No Title.mp3", mp3WithTag({{"TPE1", "Band"}}), "No Title", "Band"},
        {"v5.mp3",
         bytes(test::Cat({test::B("ID3"),
                          {5, 0, 0},
                          test::Syncsafe(10),
                          test::Zeros(10),
                          test::Audio(64),
                          v1("From V1")})),
         "From V1", "V1 Artist"},
        {"Only V1.mp3", bytes(test::Cat({test::Audio(64), v1("")})), "Only V1", "V1 Artist"},
        {"My Clip.mp4", std::string(100, '\0'), "My Clip", ""},
    };
    std::vector<std::string> logged;
    pf.app.gDBDoc.setLog([&](const std::string& m, const std::string&) { logged.push_back(m); });
    for (const Case& c : cases) {
        std::string id = AddFileToDB(pf.app, pf.dir.write("in/" + c.file, c.content).string());
        ASSERT_NE(id, kRefused) << c.file;
        EXPECT_EQ(field(id, "name"), c.name) << c.file;
        if (GetTypeFromDBID(id) == ItemType::Music) {
            EXPECT_EQ(field(id, "artist"), c.artist) << c.file;
            field(id, "album");
            field(id, "musicgenre");
        }
    }
    EXPECT_EQ(logged, std::vector<std::string>());
}

TEST_F(Adding, NoFieldCarriesOverBetweenFiles)
{
    auto first = pf.dir.write("a.mp3", mp3WithTag({{"TIT2", "One"}, {"TPE1", "Artist One"}}));
    auto second = pf.dir.write("b.mp3", mp3WithTag({{"TIT2", "Two"}}));
    AddFileToDB(pf.app, first.string());
    std::string id = AddFileToDB(pf.app, second.string());
    EXPECT_EQ(field(id, "artist"), "");
}

TEST_F(Adding, PickedFilesWithADuplicateAndAnUnsupportedOne)
{
    auto a = pf.dir.write("a.mp3", "x").string();
    auto b = pf.dir.write("b.txt", "x").string();
    auto c = pf.dir.write("c.jpg", "x").string();
    ASSERT_NE(AddFileToDB(pf.app, a), kRefused);
    std::size_t before = pf.app.gDBDoc.itemCount();

    ASSERT_NE(AddFileListToDB(pf.app, {a, b, c}), 0u);
    ASSERT_TRUE(pf.app.jobs.waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), before + 1);
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].text, "This file already exists in the DB");
    EXPECT_EQ(pf.host.messages[0].title, "Korvi");
    ASSERT_EQ(pf.host.errorWindows.size(), 1u);
    EXPECT_EQ(pf.host.errorWindows[0].heading, "The following files could not be added to the DB, "
                                               "as they are not compatible with the PSP");
    EXPECT_EQ(pf.host.errorWindows[0].items, (std::vector<std::string>{a, b}));
    // The window follows the files (a fast run may skip some): the last one is shown.
    ASSERT_FALSE(pf.host.add.paths.empty());
    EXPECT_EQ(pf.host.add.paths.back(), c);
    EXPECT_FALSE(pf.host.add.visible);
}

TEST_F(Adding, HiddenAndVanishedFiles)
{
    auto hidden = pf.dir.write(".secret.jpg", "x").string();
    const std::string gone = (pf.dir.path() / "gone.mp3").string();
    ASSERT_NE(AddFileListToDB(pf.app, {hidden, gone}), 0u);
    ASSERT_TRUE(pf.app.jobs.waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), 0u);
    ASSERT_EQ(pf.host.errorWindows.size(), 1u); // the hidden file is not listed
    EXPECT_EQ(pf.host.errorWindows[0].heading,
              "The following files could not be found, please check their paths are valid");
    EXPECT_EQ(pf.host.errorWindows[0].items, (std::vector<std::string>{gone}));

    pf.app.options.gAddHiddenFiles = true;
    EXPECT_NE(AddFileToDB(pf.app, hidden), kRefused);
}

// A long list: the items come out as adding the files one by one would make them, in
// the order picked, whatever slices the window's thread made them in; the refusals are
// reported once, in order; the window is told the file under way no more often than a
// person can read it.
TEST_F(Adding, ALongListIsAddedInOrderWithItsProgressCoalesced)
{
    const std::string dup = pf.dir.write("in/dup.mp3", "x").string();
    ASSERT_NE(AddFileToDB(pf.app, dup), kRefused);
    std::vector<std::string> picked, added, refused, gone;
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        if (i % 500 == 7) {
            picked.push_back(dup); // already in the library
            refused.push_back(dup);
        } else if (i % 300 == 11) {
            picked.push_back(pf.dir.write("in/notes" + n + ".txt", "x").string());
            refused.push_back(picked.back());
        } else if (i % 400 == 13) {
            picked.push_back((pf.dir.path() / ("in/gone" + n + ".mp3")).string());
            gone.push_back(picked.back());
        } else {
            picked.push_back(pf.dir.write("in/" + n + (i % 2 ? ".mp3" : ".jpg"), "x").string());
            added.push_back(picked.back());
        }
    }
    const std::size_t before = pf.app.gDBDoc.itemCount();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_NE(AddFileListToDB(pf.app, picked), 0u);
    ASSERT_TRUE(pf.app.jobs.waitIdle(std::chrono::seconds(30)));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<std::string> paths;
    for (pugi::xml_node n = pf.app.gDBDoc.root().first_child(); n; n = n.next_sibling())
        if (std::string_view(n.name()) == "dbitem")
            paths.push_back(ElementText(n.child("path")));
    ASSERT_EQ(paths.size(), before + added.size());
    EXPECT_TRUE(std::equal(added.begin(), added.end(), paths.begin() + before));
    EXPECT_EQ(pf.host.messages.size(), 3u); // one per duplicate
    ASSERT_EQ(pf.host.errorWindows.size(), 2u);
    EXPECT_EQ(pf.host.errorWindows[0].items, gone);
    EXPECT_EQ(pf.host.errorWindows[1].items, refused);
    EXPECT_FALSE(pf.host.add.visible);

    // At most one update per 40 ms, one at the start and the last file's at the end.
    EXPECT_LE(static_cast<double>(pf.host.add.paths.size()), seconds * 25 + 2);
    ASSERT_FALSE(pf.host.add.paths.empty());
    EXPECT_EQ(pf.host.add.paths.back(), picked.back());
}

// Items are made while a later file still waits on a disk that stopped answering, and
// Cancel then stops the adding where it is: what was made stays, nothing after it is
// made, and no refusal is reported for a file that was not taken.
TEST_F(Adding, ItemsAreMadeWhileTheReadingGoesOnAndCancelStopsThere)
{
    test::FatStick disk("KVADDING", 8u * 1024 * 1024, pf.dir.path());
    if (!disk.error().empty())
        GTEST_SKIP() << "no FAT disk through FUSE here: " << disk.error();
    const std::string first = pf.dir.write("in/first.mp3", "x").string();
    const std::string stuck = (std::filesystem::path(disk.path()) / "stuck.mp3").string();
    std::ofstream(stuck) << "x";
    std::vector<std::string> picked{first, stuck};
    for (int i = 0; i < 20; ++i)
        picked.push_back(pf.dir.write("in/after" + std::to_string(i) + ".mp3", "x").string());
    picked.push_back((pf.dir.path() / "in/gone.mp3").string());

    ASSERT_TRUE(disk.freeze(std::chrono::seconds(20)));
    const JobId id = AddFileListToDB(pf.app, picked);
    ASSERT_NE(id, 0u);
    Database& db = pf.app.gDBDoc;
    // Bounds a wrong wait only: the first item comes while the disk stays stopped.
    EXPECT_TRUE(pf.app.jobs.waitUntil([&] { return bool(db.FindDBItemByPath(first)); },
                                      std::chrono::seconds(10)));
    EXPECT_TRUE(pf.app.jobs.active(id));
    EXPECT_EQ(db.itemCount(), 1u);
    EXPECT_EQ(ElementText(db.FindDBItemByPath(first).child("size")), "1");

    pf.app.jobs.cancel(id);
    disk.thaw();
    ASSERT_TRUE(pf.app.jobs.waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(db.itemCount(), 1u);
    EXPECT_TRUE(pf.host.errorWindows.empty());
    EXPECT_FALSE(pf.host.add.visible);
}

TEST_F(Adding, ErrorWindowsByReason)
{
    TransferErrors errors;
    AddTransferError(errors, "x", 3);
    AddTransferError(errors, "", 0); // an empty text is still a refusal
    AddTransferError(errors, "z", 3);
    AddTransferError(errors, "w", 9); // unknown reasons are ignored
    ShowTransferErrors(pf.app, errors);
    ASSERT_EQ(pf.host.errorWindows.size(), 2u);
    EXPECT_EQ(pf.host.errorWindows[0].items, (std::vector<std::string>{""}));
    EXPECT_EQ(pf.host.errorWindows[1].items, (std::vector<std::string>{"x", "z"}));
    EXPECT_TRUE(errors.empty());
    ShowTransferErrors(pf.app, errors);
    EXPECT_EQ(pf.host.errorWindows.size(), 2u);

    // A refusal's detail stands beside its path; a full stick is worded plainly.
    AddTransferError(errors, "/m/a.mp3", 1, RefusalDetail("cannot write: No space left on device"));
    AddTransferError(errors, "/m/b.mp3", 1, RefusalDetail("cannot write: Operation not permitted"));
    AddTransferError(errors, "/m/c.mp3", 1, "the reason");
    AddTransferError(errors, "/m/d.mp3", 1);
    ShowTransferErrors(pf.app, errors);
    ASSERT_EQ(pf.host.errorWindows.size(), 3u);
    EXPECT_EQ(pf.host.errorWindows[2].items,
              (std::vector<std::string>{"/m/a.mp3 (no space left)",
                                        "/m/b.mp3 (cannot write: Operation not permitted)",
                                        "/m/c.mp3 (the reason)", "/m/d.mp3"}));
}

TEST_F(Adding, Homebrew)
{
    std::string id = AddHomebrewToDB(pf.app, "Cool Game", "/games/COOL", "1.5", 123456, "/i.jpg",
                                     "/b.jpg", "COOL");
    EXPECT_EQ(childNames(item(id)),
              (std::vector<std::string>{"id", "type", "format", "path", "size", "name", "shortname",
                                        "iconpath", "backpath"}));
    id = AddHomebrewToDB(pf.app, "Other", "/games/O", "1.0", 1, "", "", "");
    EXPECT_EQ(childNames(item(id)).size(), 8u);
    EXPECT_EQ(id.substr(0, 3), "hb_");
}

// Real files from other projects, where they are present.
TEST_F(Adding, RealFixtures)
{
    if (!test::HaveFixtures())
        GTEST_SKIP() << "no fixtures folder at " << test::FixturesDir();
    const auto fx = test::FixturesDir();
    struct Case {
        std::string file, name, artist, album, genre;
    } cases[] = {
        {"id3/id3v22-test.mp3", "cosmic american", "Anais Mitchell", "Hymns for the Exiled", ""},
        // Two TPE1 frames (ID3v2.3): the later one is the one that stays.
        {"id3/silence-44-s.mp3", "Silence", "jzig", "Quod Libet Test Data", "Silence"},
        {"id3/bad-POPM-frame.mp3", "Emit and exude", "she", "emit and exude", "Other"},
    };
    for (const Case& c : cases) {
        std::string id = AddFileToDB(pf.app, (fx / c.file).string());
        ASSERT_NE(id, kRefused) << c.file;
        EXPECT_EQ(field(id, "name"), c.name) << c.file;
        EXPECT_EQ(field(id, "artist"), c.artist) << c.file;
        EXPECT_EQ(field(id, "album"), c.album) << c.file;
        EXPECT_EQ(field(id, "musicgenre"), c.genre) << c.file;
    }
    std::string id = AddFileToDB(pf.app, (fx / "psp/PSP/GAME/HELLOPSP/EBOOT.PBP").string());
    EXPECT_EQ(childNames(item(id)),
              (std::vector<std::string>{"id", "type", "path", "size", "name"}));
    EXPECT_EQ(field(id, "name"), "Hello World(V1.01 GCC4.0.0)");
    EXPECT_EQ(field(id, "size"), "75760");
    EXPECT_EQ(id.substr(0, 3), "dm_");

    id = AddFileToDB(pf.app, (fx / "psp/PSP/SAVEDATA/ULJM05681MAIN00/PIC1.PNG").string());
    EXPECT_EQ(field(id, "sizew"), "480");
    EXPECT_EQ(field(id, "sizeh"), "272");
}

// A picture of a few bytes that claims 65535 by 65535 pixels is measured from its header:
// nothing is decoded, so it costs no time or memory, and missing pixel data does not
// matter.
TEST_F(Adding, PictureSizeComesFromTheHeader)
{
    auto gif = pf.dir.write("in/huge.gif", test::Gif(65535, 65535, {.imageData = false}));
    std::string id = AddFileToDB(pf.app, gif.string());
    EXPECT_EQ(field(id, "sizew"), "65535");
    EXPECT_EQ(field(id, "sizeh"), "65535");
}

} // namespace
} // namespace korvi
