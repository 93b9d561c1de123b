#include "core/app/app_life.h"
#include "core/archive/archive_errors.h"
#include "core/archive/archive_import.h"
#include "core/library/adding.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"
#include "core/library/media_folders.h"
#include "platform/real_mount.h"
#include "platform/text.h"
#include "support/archive_builders.h"
#include "support/program_folder.h"
#include "support/rar_builders.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::ArchiveItem;

class ArchiveImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.load();
        library = pf.dir / "library";
        ASSERT_TRUE(CreateMediaFolders(pf.app, library.string()));
    }
    fs::path zip(const std::string& name, const std::vector<ArchiveItem>& items,
                 test::ZipOptions opt = {})
    {
        fs::path p = pf.dir / "in" / name;
        fs::create_directories(p.parent_path());
        test::WriteZip(p, items, opt);
        return p;
    }
    std::vector<pugi::xml_node> items(ItemType t)
    {
        return pf.app.gDBDoc.GetDBItemsByType(TypeCode(t));
    }
    std::string path(pugi::xml_node item) { return pf.app.gDBDoc.GetNodeElement(item, "path"); }
    std::vector<std::string> messageTexts()
    {
        std::vector<std::string> out;
        for (auto& m : pf.host.messages)
            out.push_back(m.text);
        return out;
    }
    // Every file under the test's folder, so that a test can see nothing landed
    // outside the places it expects.
    std::vector<fs::path> allFiles()
    {
        std::vector<fs::path> out;
        for (auto& e : fs::recursive_directory_iterator(pf.dir.path()))
            if (!e.is_directory())
                out.push_back(e.path());
        return out;
    }

    test::ProgramFolder pf;
    fs::path library;
};

TEST_F(ArchiveImport, MediaAreAddedAndMovedOthersNeverExtracted)
{
    auto z = zip("Mixed.zip", {{"a.jpg", "jpeg bytes"},
                               {"x/b.mp3", "first"},
                               {"y/b.mp3", "second"},
                               {"readme.txt", "text"},
                               {"dir/", "", ArchiveItem::Folder}});
    EXPECT_TRUE(ImportArchive(pf.app, z.string(), ArchiveKind::Zip, false));
    ASSERT_EQ(items(ItemType::Photo).size(), 1u);
    EXPECT_EQ(path(items(ItemType::Photo)[0]), (library / "Photos/a.jpg").string());
    auto music = items(ItemType::Music);
    ASSERT_EQ(music.size(), 2u);
    // Same-named entries of different folders both survive.
    EXPECT_EQ(path(music[0]), (library / "Music/b.mp3").string());
    EXPECT_EQ(path(music[1]), (library / "Music/b (2).mp3").string());
    EXPECT_EQ(test::ReadWholeFile(path(music[1])), "second");
    EXPECT_TRUE(pf.host.messages.empty());
    EXPECT_TRUE(pf.host.invalidFiles.empty());
    EXPECT_FALSE(fs::exists(library / kTempUnzip)); // the import's folder is gone
    EXPECT_TRUE(items(ItemType::Magazine).empty());
    EXPECT_TRUE(items(ItemType::Playlist).empty());
    // The adding window said what it did and was closed.
    EXPECT_EQ(pf.host.add.shown, 1);
    EXPECT_FALSE(pf.host.add.visible);
    EXPECT_EQ(pf.host.add.paths.front(), "UNZIPPING");
}

// Entries whose names clash inside the archive (twice in one folder, a folder named like
// a file before it, a name that a clash took already) each keep their own file.
TEST_F(ArchiveImport, ClashingEntryNamesEachKeepTheirFile)
{
    auto z = zip("Clash.zip", {{"a.mp3", "A"},
                               {"a.mp3/b.mp3", "B1"},
                               {"a.mp3/b.mp3", "B2"},
                               {"d/c.mp3", "C1"},
                               {"d/c.mp3", "C2"},
                               {"d/c (2).mp3", "C3"},
                               {"d/e/c.mp3", "C4"},
                               {"d/c.mp3", "C5"}});
    EXPECT_TRUE(ImportArchive(pf.app, z.string(), ArchiveKind::Zip, false));
    std::vector<std::pair<std::string, std::string>> got;
    for (auto song : items(ItemType::Music))
        got.emplace_back(fs::relative(path(song), library).string(),
                         test::ReadWholeFile(path(song)));
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"Music/a.mp3", "A"},
                       {"Music/b.mp3", "B1"},
                       {"Music/b (2).mp3", "B2"},
                       {"Music/c.mp3", "C1"},
                       {"Music/c (2).mp3", "C2"},
                       {"Music/c (2) (2).mp3", "C3"},
                       {"Music/c (3).mp3", "C4"},
                       {"Music/c (3) (2).mp3", "C5"},
                   }));
    EXPECT_TRUE(pf.host.invalidFiles.empty());
    EXPECT_FALSE(fs::exists(library / kTempUnzip));
}

TEST_F(ArchiveImport, GroupNamedAfterTheArchive)
{
    auto z = zip("Holiday.zip", {{"1.jpg", "1"}, {"2.jpg", "2"}, {"sub/3.jpg", "3"}});
    AddZipFile(pf.app, z.string(), true);
    auto groups = items(ItemType::Magazine);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pf.app.gDBDoc.GetNodeElement(groups[0], "name"), "Holiday");
    const std::string id = pf.app.gDBDoc.GetNodeElement(groups[0], "id");
    ASSERT_EQ(pf.app.gDBDoc.GetDBItemMemIDs(id).size(), 3u);
    for (auto photo : items(ItemType::Photo))
        EXPECT_EQ(fs::path(path(photo)).parent_path(), library / "Photos/Magazines/Holiday");
}

// The group's name loses a control character of the archive's name when it is stored;
// its id is made from the stored name, so the members still find their group.
TEST_F(ArchiveImport, GroupOfAnArchiveNamedWithAControlCharacter)
{
    auto z = zip("Tr\x01ip.zip", {{"1.jpg", "1"}, {"2.jpg", "2"}});
    AddZipFile(pf.app, z.string(), true);
    EXPECT_TRUE(pf.host.invalidFiles.empty());
    auto groups = items(ItemType::Magazine);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(pf.app.gDBDoc.GetNodeElement(groups[0], "name"), "Trip");
    const std::string id = pf.app.gDBDoc.GetNodeElement(groups[0], "id");
    EXPECT_EQ(pf.app.gDBDoc.GetDBItemMemIDs(id).size(), 2u);
    ASSERT_EQ(items(ItemType::Photo).size(), 2u);
    for (auto photo : items(ItemType::Photo))
        EXPECT_TRUE(fs::is_regular_file(library / "Photos/Magazines/Trip" /
                                        fs::path(path(photo)).filename()))
            << path(photo);
}

TEST_F(ArchiveImport, NoGroupForADemoFirstOrNothingAdded)
{
    // The first added file is a demo: no group, and the demo's file is kept in a
    // folder of its own, because the extraction folder goes.
    auto z = zip("Game.zip", {{"Game/EBOOT.PBP", "PBP"}, {"song.mp3", "m"}});
    AddZipFile(pf.app, z.string(), true);
    EXPECT_TRUE(items(ItemType::Playlist).empty());
    ASSERT_EQ(items(ItemType::Demo).size(), 1u);
    EXPECT_EQ(path(items(ItemType::Demo)[0]), (library / "Demos/Game/EBOOT.PBP").string());
    EXPECT_TRUE(fs::is_regular_file(library / "Demos/Game/EBOOT.PBP"));

    // Nothing added: no group.
    pf.host.messages.clear();
    auto docs = zip("Docs.zip", {{"readme.txt", "text"}});
    AddZipFile(pf.app, docs.string(), true);
    EXPECT_TRUE(items(ItemType::Playlist).empty());
    EXPECT_TRUE(items(ItemType::Magazine).empty());
}

// A hidden media entry is passed over as the adding passes a hidden file over: it is
// on neither list, and an archive of hidden media files only is not one without any.
// With hidden files taken, it is added like the others.
TEST_F(ArchiveImport, HiddenEntriesAreSkippedWithoutBeingListed)
{
    auto hidden = zip("Hidden.zip", {{".secret.mp3", "m"}, {"dir/.inner.jpg", "p"}});
    auto mixed = zip("Mixed.zip", {{".a.mp3", "a"}, {".dir/b.mp3", "b"}, {"../c.mp3", "c"}});
    AddZipFile(pf.app, hidden.string(), true);
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), 0u);
    EXPECT_TRUE(pf.host.messages.empty());
    EXPECT_TRUE(pf.host.invalidFiles.empty());

    AddZipFile(pf.app, mixed.string(), false);
    ASSERT_EQ(items(ItemType::Music).size(), 1u); // a file in a hidden folder is no hidden file
    EXPECT_EQ(path(items(ItemType::Music)[0]), (library / "Music/b.mp3").string());
    EXPECT_TRUE(pf.host.messages.empty());
    EXPECT_EQ(pf.host.invalidFiles, std::vector<std::vector<std::string>>{
                                        {"../c.mp3 - its path leads outside the archive"}});

    pf.app.options.gAddHiddenFiles = true;
    AddZipFile(pf.app, hidden.string(), false);
    EXPECT_EQ(items(ItemType::Music).size(), 2u);
    EXPECT_EQ(items(ItemType::Photo).size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(library / "Music/.secret.mp3"));
}

// A demo's id, like every item's, comes from the path the item has in the library, never
// from the extraction folder that is gone after the import. The body of a demo's id is
// the first and the last five characters of its path; a library folder given by a short
// relative path lets the first five tell the two paths apart.
TEST_F(ArchiveImport, ADemosIdComesFromItsPathInTheLibrary)
{
    auto z = zip("Game.zip", {{"Game/EBOOT.PBP", "PBP"}, {"Two/EBOOT.PBP", "PBP"}});
    const fs::path before = fs::current_path();
    fs::current_path(pf.dir.path());
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{before};
    ASSERT_TRUE(CreateMediaFolders(pf.app, "L"));

    AddZipFile(pf.app, z.string(), false);
    auto demos = items(ItemType::Demo);
    ASSERT_EQ(demos.size(), 2u);
    for (auto [demo, folder] : {std::pair{demos[0], "Game"}, std::pair{demos[1], "Game (2)"}}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(path(demo), "L/Demos/" + std::string(folder) + "/EBOOT.PBP");
        EXPECT_EQ(pf.app.gDBDoc.GetNodeElement(demo, "id").substr(0, 13), "dm_L/DemPBP.T");
    }
    EXPECT_TRUE(pf.host.invalidFiles.empty());
    EXPECT_FALSE(fs::exists("L/" + std::string(kTempUnzip)));
}

// A group takes the items of the first one's kind; the rest are added on their own and
// go to their own media folders.
TEST_F(ArchiveImport, GroupKeepsKindsApart)
{
    auto z = zip("Trip.zip", {{"1.jpg", "1"}, {"a.mp3", "a"}, {"2.jpg", "2"}, {"b.mp3", "b"}});
    AddZipFile(pf.app, z.string(), true);
    ASSERT_EQ(items(ItemType::Magazine).size(), 1u);
    EXPECT_TRUE(items(ItemType::Playlist).empty());
    const std::string id = pf.app.gDBDoc.GetNodeElement(items(ItemType::Magazine)[0], "id");
    EXPECT_EQ(pf.app.gDBDoc.GetDBItemMemIDs(id).size(), 2u);
    for (auto photo : items(ItemType::Photo))
        EXPECT_EQ(fs::path(path(photo)).parent_path(), library / "Photos/Magazines/Trip");
    ASSERT_EQ(items(ItemType::Music).size(), 2u);
    for (auto song : items(ItemType::Music)) {
        EXPECT_EQ(fs::path(path(song)).parent_path(), library / "Music");
        EXPECT_TRUE(fs::is_regular_file(path(song)));
    }
    EXPECT_TRUE(fs::is_empty(library / "Music/Playlists"));
}

TEST_F(ArchiveImport, NoMediaSaysSo)
{
    auto z = zip("Docs.zip", {{"readme.txt", "text"}});
    AddZipFile(pf.app, z.string(), true);
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"No PSP compatible files found in this archive"});
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), 0u);
}

TEST_F(ArchiveImport, HostileEntriesAreRefusedAndListed)
{
    auto z = zip("Hostile.zip", {{"../../slip.mp3", "slip"},
                                 {"/tmp/korvi-absolute.mp3", "absolute"},
                                 {"C:/drive.mp3", "drive"},
                                 {"a/../../dots.mp3", "dots"},
                                 {"link.mp3", "", ArchiveItem::Symlink, "/etc/passwd"},
                                 {"up.mp3", "", ArchiveItem::Symlink, "../../../outside.mp3"},
                                 {"good.mp3", "good"}});
    const auto before = allFiles();
    AddZipFile(pf.app, z.string(), false);
    ASSERT_EQ(items(ItemType::Music).size(), 1u);
    EXPECT_EQ(path(items(ItemType::Music)[0]), (library / "Music/good.mp3").string());
    ASSERT_EQ(pf.host.invalidFiles.size(), 1u);
    const std::string outside = " - its path leads outside the archive";
    EXPECT_EQ(
        pf.host.invalidFiles[0],
        (std::vector<std::string>{"../../slip.mp3" + outside, "/tmp/korvi-absolute.mp3" + outside,
                                  "C:/drive.mp3" + outside, "a/../../dots.mp3" + outside,
                                  "link.mp3 - it is a link", "up.mp3 - it is a link"}));
    // The only new file is the good one.
    auto after = allFiles();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_FALSE(fs::exists("/tmp/korvi-absolute.mp3"));
    EXPECT_FALSE(fs::exists(pf.dir.path().parent_path() / "slip.mp3"));
    for (auto& f : after)
        EXPECT_FALSE(fs::is_symlink(f)) << f;
}

TEST_F(ArchiveImport, NamesThatAreNotUtf8BecomeReadable)
{
    auto z = zip("Latin.zip", {{"caf\xE9.mp3", "m"}});
    AddZipFile(pf.app, z.string(), false);
    ASSERT_EQ(items(ItemType::Music).size(), 1u);
    const std::string p = path(items(ItemType::Music)[0]);
    EXPECT_TRUE(platform::IsValidUtf8(
        platform::ByteView(reinterpret_cast<const std::uint8_t*>(p.data()), p.size())))
        << p;
    EXPECT_TRUE(fs::is_regular_file(p));
}

// Every failure shows its message in an "Error" box, adds nothing and leaves no
// extraction folder; the program goes on and saves the library at close.
TEST_F(ArchiveImport, FailuresEndTheImportWithTheirMessage)
{
    // Something in the library before, to see it saved at close.
    AddFileToDB(pf.app, pf.dir.write("own/keep.mp3", "k").string());

    auto good = zip("Good.zip", {{"a.mp3", std::string(5000, 'a')}, {"b.mp3", "b"}});
    const std::string bytes = test::ReadWholeFile(good);
    auto truncated = pf.dir.write("in/Cut.zip", bytes.substr(0, bytes.size() / 2));
    auto empty = pf.dir.write("in/Empty.zip", "");
    auto notZip = pf.dir.write("in/Text.zip", std::string(200, 'x'));
    auto bomb = zip("Bomb.zip", {{"zeros.mp3", std::string(20 << 20, '\0')}});
    auto locked = zip("Locked.zip", {{"a.mp3", "secret"}}, {false, "password"});
    const std::string missing = (pf.dir / "in/missing.zip").string();
    std::string damaged =
        test::ReadWholeFile(zip("Stored.zip", {{"a.mp3", "some stored music"}}, {true, nullptr}));
    damaged[damaged.find("stored")] ^= 0x20;
    auto crc = pf.dir.write("in/Crc.zip", damaged);

    struct Case {
        fs::path archive;
        std::string message;
    } cases[] = {
        {truncated, "Read error"},
        {crc, "CRC error"},
        {empty, empty.string() + " is not zip archive"},
        {notZip, notZip.string() + " is not zip archive"},
        {bomb, ArchiveErrorMessage(ArchiveError::TooLarge, bomb.string(), "zip")},
        {locked, ArchiveErrorMessage(ArchiveError::Encrypted, locked.string(), "zip")},
        {missing, "Cannot open " + missing},
    };
    ArchiveLimits small{100, 1 << 20};
    for (const Case& c : cases) {
        pf.host.messages.clear();
        EXPECT_FALSE(ImportArchive(pf.app, c.archive.string(), ArchiveKind::Zip, true, small));
        ASSERT_EQ(pf.host.messages.size(), 1u) << c.archive;
        EXPECT_EQ(pf.host.messages[0].text, c.message);
        EXPECT_EQ(pf.host.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(pf.host.messages[0].title, "Error");
        EXPECT_EQ(pf.app.gDBDoc.itemCount(), 1u) << c.archive;
        EXPECT_FALSE(fs::exists(library / kTempUnzip)) << c.archive;
        EXPECT_FALSE(pf.host.add.visible);
    }
    // A folder that cannot be made.
    pf.host.messages.clear();
    pf.dir.write("library/TEMPUNZIP", "a file in the way");
    EXPECT_FALSE(ImportArchive(pf.app, good.string(), ArchiveKind::Zip, false));
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].text, "File create error");
    fs::remove(library / kTempUnzip);

    // A good archive still imports afterwards, and the library reaches the disk at close.
    EXPECT_TRUE(ImportArchive(pf.app, good.string(), ArchiveKind::Zip, false));
    CloseApp(pf.app, true);
    const std::string saved = pf.readFile("db.xml");
    EXPECT_NE(saved.find("keep.mp3"), std::string::npos);
    EXPECT_NE(saved.find((library / "Music/b.mp3").string()), std::string::npos);
}

TEST_F(ArchiveImport, NotEnoughFreeSpaceIsToldBeforeWriting)
{
    // A library on a 1 MB memory file system; the archive declares 2 MB of music.
    testing_platform::TmpfsMount small("korvi-archive-space", 1 << 20);
    if (!small.mounted())
        GTEST_SKIP() << small.error();
    ASSERT_TRUE(CreateMediaFolders(pf.app, small.path()));
    auto z = zip("Big.zip", {{"big.mp3", std::string(2 << 20, 'x')}});
    EXPECT_FALSE(ImportArchive(pf.app, z.string(), ArchiveKind::Zip, false));
    ASSERT_EQ(messageTexts(), std::vector<std::string>{
                                  ArchiveErrorMessage(ArchiveError::NoSpace, z.string(), "zip")});
    EXPECT_FALSE(fs::exists(fs::path(small.path()) / kTempUnzip));
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), 0u);
}

// A cancelled extraction (Cancel, or the program closing) adds nothing, says nothing
// and leaves nothing behind, wherever the cancel came.
TEST_F(ArchiveImport, CancelledExtractionStopsQuietly)
{
    auto z = zip("Many.zip", {{"1.mp3", std::string(300000, '1')}, {"2.mp3", "2"}, {"3.mp3", "3"}});
    const ArchiveRequest req = PlanArchiveImport(pf.app, z.string(), ArchiveKind::Zip);
    // The progress hears "UNZIPPING", then each entry as its extraction begins.
    for (int at : {0, 1, 3}) {
        std::atomic<bool> cancel{false};
        int calls = 0;
        ArchiveExtraction x = ExtractArchive(req, cancel, [&](const std::string&) {
            if (calls++ == at)
                cancel = true;
        });
        EXPECT_TRUE(x.cancelled) << at;
        EXPECT_TRUE(x.files.empty()) << at;
        EXPECT_FALSE(ApplyArchiveImport(pf.app, req, x, true)) << at;
        EXPECT_FALSE(fs::exists(library / kTempUnzip)) << at;
    }
    EXPECT_TRUE(pf.host.messages.empty());
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), 0u);
}

// Entry names come through whatever the program's locale: UTF-8 names (flagged as such
// or not), and names of a legacy code page whose double-byte characters hold 0x5C,
// which is no folder separator in a zip. Names that end up alike get distinct files.
TEST_F(ArchiveImport, EntryNamesSurviveAnyLocale)
{
    const std::string sjisHyou = "\x95\x5c.mp3";                       // Shift-JIS "表.mp3"
    const std::string sjisSofuto = "dir/\x83\x5c\x83\x74\x83\x67.mp3"; // "ソフト.mp3"
    auto legacy = zip("Legacy.zip", {{sjisHyou, "hyou"},
                                     {sjisSofuto, "sofuto"},
                                     {"caf\x82.mp3", "cp437"},          // code page 437 "café"
                                     {"caf\xC3\xA9.mp3", "utf8 bytes"}, // UTF-8 "café", no flag
                                     {"x\x01.mp3", "control"}});
    auto flagged = zip("Flagged.zip",
                       {{"\xC3\xA9t\xC3\xA9.mp3", "ete"}, {"\xE6\x97\xA5/\xE6\x9C\xAC.mp3", "hon"}},
                       {false, nullptr, true});
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        test::ProgramFolder run;
        run.load();
        ASSERT_TRUE(CreateMediaFolders(run.app, (run.dir / "library").string()));
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        EXPECT_TRUE(ImportArchive(run.app, legacy.string(), ArchiveKind::Zip, false));
        EXPECT_TRUE(ImportArchive(run.app, flagged.string(), ArchiveKind::Zip, false));
        std::setlocale(LC_ALL, before.c_str());

        EXPECT_TRUE(run.host.invalidFiles.empty()) << locale;
        EXPECT_TRUE(run.host.messages.empty()) << locale;
        std::set<std::string> contents, names;
        for (auto song : run.app.gDBDoc.GetDBItemsByType(TypeCode(ItemType::Music))) {
            const std::string p = run.app.gDBDoc.GetNodeElement(song, "path");
            EXPECT_EQ(fs::path(p).parent_path(), run.dir / "library/Music") << p;
            EXPECT_TRUE(IsStorablePath(p)) << p;
            EXPECT_FALSE(IsHiddenFile(p)) << p;
            contents.insert(test::ReadWholeFile(p));
            names.insert(fs::path(p).filename().string());
        }
        EXPECT_EQ(contents, (std::set<std::string>{"hyou", "sofuto", "cp437", "utf8 bytes",
                                                   "control", "ete", "hon"}))
            << locale;
        EXPECT_EQ(names.size(), 7u) << locale;
        EXPECT_TRUE(names.count("caf\xC3\xA9.mp3")) << locale;
        EXPECT_TRUE(names.count("caf\xC3\xA9 (2).mp3")) << locale;
        EXPECT_TRUE(names.count("\xC3\xA9t\xC3\xA9.mp3")) << locale;
        EXPECT_TRUE(names.count("\xE6\x9C\xAC.mp3")) << locale;
    }
}

// An entry the system cannot write (its path too long) is listed with its reason and
// the rest goes on; a name too long for the disk keeps its extension.
TEST_F(ArchiveImport, OneBadEntryDoesNotSinkTheArchive)
{
    std::string deep;
    for (int i = 0; i < 20; ++i)
        deep += std::string(250, static_cast<char>('a' + i)) + "/";
    deep += "deep.mp3";
    const std::string longName = std::string(300, 'n') + ".mp3";
    auto z =
        zip("Odd.zip", {{"first.mp3", "1"}, {deep, "deep"}, {longName, "long"}, {"last.mp3", "2"}});
    EXPECT_TRUE(ImportArchive(pf.app, z.string(), ArchiveKind::Zip, false));
    std::set<std::string> names;
    for (auto song : items(ItemType::Music))
        names.insert(fs::path(path(song)).filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"first.mp3", "last.mp3", std::string(251, 'n') + ".mp3"}));
    ASSERT_EQ(pf.host.invalidFiles.size(), 1u);
    EXPECT_EQ(pf.host.invalidFiles[0],
              std::vector<std::string>{deep + " - its path is longer than the system allows"});
    EXPECT_TRUE(pf.host.messages.empty());
    EXPECT_FALSE(fs::exists(library / kTempUnzip));
}

// The program killed at any point of an import (extracting, adding, moving) and the
// import run again: nothing is left under TEMPUNZIP once the program starts, every file
// in the media folders is listed in the library, and none comes twice.
TEST_F(ArchiveImport, ImportKilledAnywhereThenRetriedLeavesNothingExtra)
{
    std::vector<ArchiveItem> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({"t" + std::to_string(i) + ".mp3", std::string(1000 + i, 'a' + i)});
    auto z = zip("Six.zip", entries);
    // Paths the window shows: "UNZIPPING", 6 entries, 6 added files, 6 moved files.
    const int steps = 1 + 3 * 6;
    int tried = 0, checked = 0;
    for (int killAt = 1; killAt <= steps; ++killAt) {
        test::ProgramFolder run;
        run.load();
        const fs::path lib = run.dir / "library";
        ASSERT_TRUE(CreateMediaFolders(run.app, lib.string()));
        ASSERT_TRUE(SaveDB(run.app));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            run.host.add.onPath = [&](const std::string&) {
                if (++seen == killAt)
                    ::kill(::getpid(), SIGKILL);
            };
            ImportArchive(run.app, z.string(), ArchiveKind::Zip, false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << killAt;
        ++tried;

        // The next start (the library as db.xml holds it), then the same import again.
        run.load();
        run.app.options.gDefaultDBPath = lib.string();
        RemoveImportLeftovers(lib);
        EXPECT_FALSE(fs::exists(lib / kTempUnzip)) << killAt;
        ASSERT_TRUE(ImportArchive(run.app, z.string(), ArchiveKind::Zip, false));
        std::set<std::string> listed, onDisk;
        for (auto song : run.app.gDBDoc.GetDBItemsByType(TypeCode(ItemType::Music)))
            listed.insert(run.app.gDBDoc.GetNodeElement(song, "path"));
        for (auto& e : fs::directory_iterator(lib / "Music"))
            if (e.is_regular_file())
                onDisk.insert(e.path().string());
        EXPECT_EQ(listed.size(), 6u) << killAt;
        EXPECT_EQ(onDisk, listed) << killAt;
        EXPECT_FALSE(fs::exists(lib / kTempUnzip)) << killAt;
        ++checked;
    }
    EXPECT_EQ(tried, steps);
    EXPECT_EQ(checked, steps);
}

// The real archives: zip, RAR4 (with a link and folders), RAR5, and RAR4 with
// encrypted entries.
TEST_F(ArchiveImport, Fixtures)
{
    if (!test::HaveFixtures())
        GTEST_SKIP() << "no fixtures folder";
    const fs::path dir = test::FixturesDir() / "archives";
    // Their entries are text, code and binaries: take those as music for this test.
    pf.app.gMusicFormats = {"txt", "bin", "lua"};

    AddRarFile(pf.app, (dir / "test_read_format_rar.rar").string(), true);
    auto music = items(ItemType::Music);
    ASSERT_EQ(music.size(), 2u); // test.txt and testdir/test.txt; the link has no type
    EXPECT_EQ(path(music[0]), (library / "Music/Playlists/test_read_format_rar/test.txt").string());
    EXPECT_EQ(path(music[1]),
              (library / "Music/Playlists/test_read_format_rar/test (2).txt").string());
    EXPECT_EQ(test::ReadWholeFile(path(music[1])).size(), 20u);

    AddRarFile(pf.app, (dir / "test_read_format_rar5_multiple_files.rar").string(), false);
    EXPECT_EQ(items(ItemType::Music).size(), 6u);
    EXPECT_EQ(fs::file_size(library / "Music/test4.bin"), 4096u);

    AddZipFile(pf.app, (dir / "CrappyBird.zip").string(), true);
    ASSERT_EQ(items(ItemType::Demo).size(), 1u);
    EXPECT_EQ(path(items(ItemType::Demo)[0]), (library / "Demos/CrappyBird/EBOOT.PBP").string());
    EXPECT_EQ(fs::file_size(library / "Demos/CrappyBird/EBOOT.PBP"), 2299454u);
    EXPECT_TRUE(pf.host.messages.empty());

    const std::string locked = (dir / "test_read_format_rar4_encrypted.rar").string();
    const std::size_t before = pf.app.gDBDoc.itemCount();
    AddRarFile(pf.app, locked, false);
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].text,
              ArchiveErrorMessage(ArchiveError::Encrypted, locked, "RAR"));
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), before);

    // A RAR command given a zip, and a zip command given a RAR.
    pf.host.messages.clear();
    const std::string zipFile = (dir / "test_compat_zip_1.zip").string();
    AddRarFile(pf.app, zipFile, false);
    AddZipFile(pf.app, (dir / "test_read_format_rar.rar").string(), false);
    ASSERT_EQ(pf.host.messages.size(), 2u);
    EXPECT_EQ(pf.host.messages[0].text, zipFile + " is not RAR archive");
    EXPECT_FALSE(fs::exists(library / kTempUnzip));
}

// The comment shows before anything is extracted, in both RAR generations, whether the
// import runs as a job or all on the calling thread.
TEST_F(ArchiveImport, RarCommentThenTheFiles)
{
    using namespace test;
    const Bytes four = Cat({rar4::Marker(), rar4::Main(), rar4::Entry(0x7A, "CMT", B("Enjoy!")),
                            rar4::Entry(0x74, "one.mp3", B("first")), rar4::End()});
    const Bytes five = Cat({rar5::Marker(), rar5::Main(), rar5::Entry(3, "CMT", B("Five")),
                            rar5::Entry(2, "two.mp3", B("second")), rar5::End()});
    // The files under the import folders while each comment shows.
    std::vector<std::size_t> extractedThen;
    pf.host.onMessage = [&](const RecordedMessage&) {
        std::size_t files = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(library / kTempUnzip, ec), end; !ec && it != end;
             it.increment(ec))
            files += it->is_regular_file() ? 1 : 0;
        extractedThen.push_back(files);
    };
    AddRarFile(pf.app, pf.dir.write("in/Four.rar", four).string(), false);
    bool imported = false;
    ASSERT_NE(StartArchiveImport(pf.app, pf.dir.write("in/Five.rar", five).string(),
                                 ArchiveKind::Rar, false, [&](bool ok) { imported = ok; }),
              0u);
    ASSERT_TRUE(pf.app.jobs.waitIdle(std::chrono::seconds(20)));
    EXPECT_TRUE(imported);
    EXPECT_EQ(extractedThen, (std::vector<std::size_t>{0, 0}));
    ASSERT_EQ(pf.host.messages.size(), 2u);
    EXPECT_EQ(pf.host.messages[0].text, "Enjoy!");
    EXPECT_EQ(pf.host.messages[0].title, "Comment");
    EXPECT_EQ(pf.host.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(pf.host.messages[1].text, "Five");
    EXPECT_EQ(test::ReadWholeFile(library / "Music/one.mp3"), "first");
    EXPECT_EQ(test::ReadWholeFile(library / "Music/two.mp3"), "second");
}

// Entries of one name in a RAR 1.5-4.x archive, one after another, each land under a
// name of their own with their own bytes, as from a zip or a RAR 5 archive.
TEST_F(ArchiveImport, RarEntriesOfOneNameEachLand)
{
    using namespace test;
    const int n = 50;
    Bytes four = Cat({rar4::Marker(), rar4::Main()});
    for (int i = 0; i < n; ++i)
        four = Cat({four, rar4::Entry(0x74, "same.mp3", B("song " + std::to_string(i)))});
    // Names that repeat only now and then, in a folder, and a folder of a repeated name.
    four = Cat({four, rar4::Entry(0x74, "d/x.mp3", B("x1")), rar4::Entry(0x74, "d/x.mp3", B("x2")),
                rar4::Entry(0x74, "d/y.mp3", B("y")), rar4::Entry(0x74, "d/x.mp3", B("x3")),
                rar4::End()});
    EXPECT_TRUE(
        ImportArchive(pf.app, pf.dir.write("in/Same.rar", four).string(), ArchiveKind::Rar, false));
    EXPECT_TRUE(pf.host.invalidFiles.empty());
    EXPECT_TRUE(pf.host.messages.empty());
    const auto music = items(ItemType::Music);
    ASSERT_EQ(music.size(), std::size_t(n + 4));
    std::set<std::string> paths;
    for (int i = 0; i < n; ++i) {
        paths.insert(path(music[i]));
        EXPECT_EQ(test::ReadWholeFile(path(music[i])), "song " + std::to_string(i)) << i;
    }
    EXPECT_EQ(paths.size(), std::size_t(n));
    EXPECT_EQ(path(music[0]), (library / "Music/same.mp3").string());
    std::vector<std::string> rest;
    for (int i = n; i < n + 4; ++i)
        rest.push_back(fs::path(path(music[i])).filename().string() + "=" +
                       test::ReadWholeFile(path(music[i])));
    EXPECT_EQ(rest,
              (std::vector<std::string>{"x.mp3=x1", "x (2).mp3=x2", "y.mp3=y", "x (3).mp3=x3"}));
}

// A comment packed with the archive's LZ method shows as well, in both generations.
TEST_F(ArchiveImport, PackedRarCommentShows)
{
    const fs::path data = KORVI_TEST_DATA_DIR;
    for (const char* name : {"rar4_packed_comment.rar", "rar5_packed_comment.rar"}) {
        pf.host.messages.clear();
        AddRarFile(pf.app, (data / name).string(), false);
        ASSERT_FALSE(pf.host.messages.empty()) << name;
        EXPECT_EQ(pf.host.messages[0].title, "Comment") << name;
        EXPECT_EQ(pf.host.messages[0].text.rfind("Korvi test archive\r\n", 0), 0u) << name;
    }
}

// Damaged RAR archives reach the nearest message of the table.
TEST_F(ArchiveImport, RarFailuresMapToTheTable)
{
    using namespace test;
    const Bytes entry = rar4::Entry(0x74, "one.mp3", B("first file"));
    const Bytes good = Cat({rar4::Marker(), rar4::Main(), entry, rar4::End()});
    const std::size_t entryAt = rar4::Marker().size() + rar4::Main().size();
    Bytes badHeader = good;
    badHeader[entryAt + 10] ^= 0xFF;
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(entryAt + entry.size() - 4));
    const Bytes split = Cat({rar4::Marker(), rar4::Main(0x0001),
                             rar4::Entry(0x74, "one.mp3", B("first"), 0x0002), rar4::End()});
    const Bytes method = Cat({rar4::Marker(), rar4::Main(),
                              rar4::Entry(0x74, "one.mp3", B("first"), 0, 0x3F), rar4::End()});
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message; // "@" stands for the archive's path
    } cases[] = {
        {"header.rar", badHeader, "@: archive header broken"},
        {"cut.rar", cut, "Read error"},
        {"split.rar", split,
         "@ is one part of an archive split into volumes. Korvi cannot import split archives."},
        {"method.rar", method, "Unknown archive format"},
    };
    for (const Case& c : cases) {
        pf.host.messages.clear();
        const std::string p = pf.dir.write(std::string("in/") + c.name, c.bytes).string();
        AddRarFile(pf.app, p, false);
        std::string expected = c.message;
        if (expected.front() == '@')
            expected = p + expected.substr(1);
        ASSERT_EQ(pf.host.messages.size(), 1u) << c.name;
        EXPECT_EQ(pf.host.messages[0].text, expected) << c.name;
    }
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), 0u);
}

TEST(ArchiveErrorTable, NearestMessage)
{
    struct Case {
        ArchiveStage stage;
        int errnum;
        const char* text;
        ArchiveError error;
    } cases[] = {
        {ArchiveStage::Open, ENOMEM, "Can't allocate", ArchiveError::NoMemory},
        {ArchiveStage::Open, ENOENT, "Failed to open 'x'", ArchiveError::CannotOpen},
        {ArchiveStage::Open, EACCES, "Failed to open 'x'", ArchiveError::CannotOpen},
        {ArchiveStage::Open, kArchiveErrnoFileFormat, "Unrecognized archive format",
         ArchiveError::NotArchive},
        {ArchiveStage::Open, kArchiveErrnoMisc, "Header CRC error", ArchiveError::HeaderBroken},
        {ArchiveStage::Open, kArchiveErrnoFileFormat, "Can't open next volume",
         ArchiveError::VolumeOpen},
        {ArchiveStage::Header, kArchiveErrnoFileFormat, "Invalid header size",
         ArchiveError::HeaderBroken},
        {ArchiveStage::Header, kArchiveErrnoMisc, "Truncated ZIP file header", ArchiveError::Read},
        {ArchiveStage::Header, EIO, "read failed", ArchiveError::Read},
        {ArchiveStage::Data, kArchiveErrnoMisc, "ZIP bad CRC: 0x1 should be 0x2",
         ArchiveError::Crc},
        {ArchiveStage::Data, kArchiveErrnoFileFormat, "Invalid PPMd sequence", ArchiveError::Crc},
        {ArchiveStage::Data, kArchiveErrnoFileFormat, "Truncated RAR file data",
         ArchiveError::Read},
        {ArchiveStage::Data, kArchiveErrnoFileFormat, "Unsupported ZIP compression method",
         ArchiveError::UnknownFormat},
        {ArchiveStage::Data, kArchiveErrnoMisc, "Multivolume RAR archive is not supported",
         ArchiveError::BadVolume},
        {ArchiveStage::Data, kArchiveErrnoMisc, "Encrypted file is unsupported",
         ArchiveError::Encrypted},
        {ArchiveStage::Data, kArchiveErrnoMisc, "Incorrect passphrase", ArchiveError::Encrypted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyArchiveFailure(c.stage, c.errnum, c.text), c.error) << c.text;

    const std::string a = "/m/x.rar";
    std::pair<ArchiveError, std::string> texts[] = {
        {ArchiveError::NoMemory, "Not enough memory"},
        {ArchiveError::HeaderBroken, "/m/x.rar: archive header broken"},
        {ArchiveError::NotArchive, "/m/x.rar is not RAR archive"},
        {ArchiveError::CannotOpen, "Cannot open /m/x.rar"},
        {ArchiveError::Crc, "CRC error"},
        {ArchiveError::BadVolume, "Bad volume"},
        {ArchiveError::UnknownFormat, "Unknown archive format"},
        {ArchiveError::VolumeOpen, "Volume open error"},
        {ArchiveError::FileCreate, "File create error"},
        {ArchiveError::FileClose, "File close error"},
        {ArchiveError::Read, "Read error"},
        {ArchiveError::Write, "Write error"},
    };
    for (auto& [error, text] : texts)
        EXPECT_EQ(ArchiveErrorMessage(error, a, "RAR"), text);
}

} // namespace
} // namespace korvi
