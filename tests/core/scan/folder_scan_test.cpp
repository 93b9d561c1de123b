#include "core/scan/folder_scan.h"

#include "core/app/app_life.h"
#include "core/library/adding.h"
#include "core/library/app_state.h"
#include "core/library/item_model.h"
#include "support/format_builders.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

std::string Demo(const std::string& title)
{
    test::Bytes b = test::BuildPBP({test::BuildSFO({test::SFOText("TITLE", title)})});
    return std::string(b.begin(), b.end());
}

class FolderScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.load();
        StartRunLog(pf.app); // the shipped options keep the log on
        pf.app.options.gAutoGroup = true;
    }

    // Files under the media folder, with a little content each.
    fs::path Put(const std::string& relative, const std::string& content = "data")
    {
        return media.write(relative, content);
    }
    void Watch(const fs::path& folder, int photo = 1, int music = 1, int video = 1)
    {
        pf.app.gWatchFolders.push_back({folder.string(), static_cast<std::int16_t>(music),
                                        static_cast<std::int16_t>(photo),
                                        static_cast<std::int16_t>(video)});
        pf.app.gNoWatchFolders = false;
    }

    Database& db() { return pf.app.gDBDoc; }
    std::string PathOf(pugi::xml_node item) { return db().GetNodeElement(item, "path"); }
    // The paths of the items of a type, relative to the media folder, sorted.
    V Added(ItemType type)
    {
        V out;
        for (pugi::xml_node n : db().GetDBItemsByType(TypeCode(type)))
            out.push_back(fs::path(PathOf(n)).lexically_relative(media.path()).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every group: its name and its members' paths (relative), by type.
    std::map<std::string, V> Groups(ItemType type)
    {
        std::map<std::string, V> out;
        for (pugi::xml_node g : db().GetDBItemsByType(TypeCode(type))) {
            V members;
            for (pugi::xml_node m : db().GetDBItemMemIDs(db().GetNodeElement(g, "id")))
                members.push_back(fs::path(PathOf(db().GetDBItemNode(ElementText(m))))
                                      .lexically_relative(media.path())
                                      .string());
            std::sort(members.begin(), members.end());
            out[db().GetNodeElement(g, "name")] = members;
        }
        return out;
    }
    std::string Log() { return pf.readFile("RunLog.txt"); }
    // A watch-folder scan, to its end.
    void BackScan()
    {
        RunBackScan(pf.app);
        ASSERT_TRUE(pf.app.jobs.waitIdle(std::chrono::seconds(20)));
    }
    // ScanFolder to its end: whether it finished.
    bool Scan(const fs::path& folder, bool recurse, bool group, bool skipKnown)
    {
        std::optional<bool> finished;
        ScanFolder(pf.app, folder.string(), recurse, group, skipKnown, "",
                   [&](bool f, std::size_t) { finished = f; });
        EXPECT_TRUE(pf.app.jobs.waitIdle(std::chrono::seconds(20)));
        EXPECT_TRUE(finished.has_value());
        return finished.value_or(false);
    }
    static bool Has(const std::string& text, const std::string& what)
    {
        return text.find(what) != std::string::npos;
    }

    test::ProgramFolder pf;
    test::TempDir media;
};

TEST_F(FolderScan, GroupsTheNewFilesOfInnermostFoldersOfOneKind)
{
    Put("top.jpg");
    Put("A/one.jpg");
    Put("A/two.jpg");
    Put("B/three.jpg");
    Put("B/song.mp3");
    Put("C/clip1.mp4");
    Put("C/clip2.mp4");
    Watch(media.path());
    BackScan();

    EXPECT_EQ(Added(ItemType::Photo), (V{"A/one.jpg", "A/two.jpg", "B/three.jpg", "top.jpg"}));
    EXPECT_EQ(Added(ItemType::Music), (V{"B/song.mp3"}));
    // A: a magazine of its two photos; B mixes kinds; the top folder has sub-folders.
    EXPECT_EQ(Groups(ItemType::Magazine),
              (std::map<std::string, V>{{"A", {"A/one.jpg", "A/two.jpg"}}}));
    EXPECT_EQ(Groups(ItemType::VideoSeries),
              (std::map<std::string, V>{{"C", {"C/clip1.mp4", "C/clip2.mp4"}}}));
    EXPECT_TRUE(Groups(ItemType::Playlist).empty());
    const std::string log = Log();
    EXPECT_TRUE(Has(log, "BACK SCAN\tBegining background scan"));
    EXPECT_TRUE(Has(log, "NEW FILE\tNew File Found - " + (media / "A/one.jpg").string()));
    EXPECT_TRUE(Has(log, "BACK SCAN\tBackground scan finished"));

    // A second scan finds nothing new and makes no group.
    const std::size_t before = db().itemCount();
    BackScan();
    EXPECT_EQ(db().itemCount(), before);
    EXPECT_EQ(pf.host.add.shown, 0); // the watch-folder scan shows no window
}

// A folder of more files than the scan makes items of at once is still one group.
TEST_F(FolderScan, AFolderOfManyFilesIsOneGroup)
{
    for (int i = 0; i < 600; ++i)
        Put("big/" + std::to_string(i) + ".jpg");
    Watch(media.path());
    BackScan();
    const auto groups = Groups(ItemType::Magazine);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.begin()->first, "big");
    EXPECT_EQ(groups.begin()->second.size(), 600u);
}

TEST_F(FolderScan, WatchFilterLeavesOnlyTheKindsSwitchedOff)
{
    Put("photo.jpg");
    Put("song.mp3");
    Put("clip.mp4");
    Put("notes.txt");
    Put("games/GameA/EBOOT.PBP", Demo("Game A"));
    Put("games/GameA/extra.pbp", Demo("Extra"));
    Watch(media.path(), /*photo*/ 1, /*music*/ 0, /*video*/ 1);
    EXPECT_EQ(WatchFolderFilter(pf.app.gWatchFolders[0]), "101");
    BackScan();

    EXPECT_EQ(Added(ItemType::Photo), (V{"photo.jpg"}));
    EXPECT_EQ(Added(ItemType::Video), (V{"clip.mp4"}));
    EXPECT_TRUE(Added(ItemType::Music).empty());
    // Demos pass any filter; a leaf of demos makes no group.
    EXPECT_EQ(Added(ItemType::Demo), (V{"games/GameA/EBOOT.PBP", "games/GameA/extra.pbp"}));
    for (ItemType g : {ItemType::Magazine, ItemType::VideoSeries, ItemType::Playlist})
        EXPECT_TRUE(Groups(g).empty());
}

TEST_F(FolderScan, NoWatchFoldersThenSome)
{
    BackScan();
    const std::string log = Log();
    EXPECT_TRUE(Has(log, "Begining background scan"));
    EXPECT_TRUE(Has(log, "Scan Failed, no watch folders defined"));
    EXPECT_FALSE(Has(log, "Background scan finished"));
    EXPECT_EQ(pf.host.calls, (V{"backScanRunning:on", "backScanRunning:off"}));
    EXPECT_FALSE(pf.app.gScanning);

    Put("later/new.jpg");
    Watch(media / "gone"); // passed over without a message
    Watch(media.path());
    BackScan();
    EXPECT_EQ(Added(ItemType::Photo), (V{"later/new.jpg"}));
    EXPECT_TRUE(Has(Log(), "Background scan finished"));
    EXPECT_TRUE(pf.host.messages.empty());

    // A request while a scan runs does nothing.
    pf.app.gScanning = true;
    pf.host.calls.clear();
    RunBackScan(pf.app);
    EXPECT_EQ(pf.app.jobs.activeCount(), 0u);
    EXPECT_TRUE(pf.host.calls.empty());
}

TEST_F(FolderScan, OverlappingWatchFoldersAddEachFileOnce)
{
    Put("music/rock/a.mp3");
    Put("music/b.mp3");
    fs::create_directory_symlink(media / "music", media / "link");
    // The folder, its sub-folder, the folder again through a link and with a trailing
    // separator.
    Watch(media / "music/rock");
    Watch(media / "music");
    Watch(media / "link");
    pf.app.gWatchFolders.push_back({(media / "music").string() + "/", 1, 1, 1});
    // Editing the watch list while the scan runs changes nothing for this scan.
    pf.host.add.onPath = [&](const std::string&) { pf.app.gWatchFolders.clear(); };
    BackScan();
    EXPECT_EQ(Added(ItemType::Music), (V{"music/b.mp3", "music/rock/a.mp3"}));
}

TEST_F(FolderScan, LinksAreNotFollowed)
{
    Put("tree/a/photo.jpg");
    test::TempDir outside;
    outside.write("far.jpg", "data");
    fs::create_directory_symlink(media / "tree", media / "tree/a/loop");
    fs::create_directory_symlink(outside.path(), media / "tree/elsewhere");
    fs::create_symlink(outside / "far.jpg", media / "tree/a/near.jpg");
    ASSERT_TRUE(Scan((media / "tree"), true, true, true));
    EXPECT_EQ(Added(ItemType::Photo), (V{"tree/a/photo.jpg"}));
    EXPECT_TRUE(Has(Log(), "Link not followed - " + (media / "tree/a/loop").string()));
}

TEST_F(FolderScan, UnreadableFolderIsLoggedAndPassedOver)
{
    Put("open/a.jpg");
    Put("shut/b.jpg");
    fs::permissions(media / "shut", fs::perms::none);
    if (::access((media / "shut").c_str(), R_OK) == 0)
        GTEST_SKIP() << "folder permissions do not apply to this user";
    EXPECT_TRUE(Scan(media.path(), true, false, true));
    EXPECT_EQ(Added(ItemType::Photo), (V{"open/a.jpg"}));
    EXPECT_TRUE(Has(Log(), "Could not read folder " + (media / "shut").string()));
}

TEST_F(FolderScan, NamesTheLibraryCannotHoldAreLoggedTheRestAdded)
{
    const std::string longName = std::string(251, 'n') + ".mp3"; // 255 bytes
    Put("odd/line\nfeed.mp3");
    Put("odd/" + longName);
    Put("odd/bad\xff.mp3");
    Put("odd/carriage\rreturn.mp3");
    Put("odd/caf\xe9/in.mp3"); // a Latin-1 folder name: not valid UTF-8
    Put("odd/plain.mp3");
    ASSERT_TRUE(Scan((media / "odd"), true, true, true));
    EXPECT_EQ(Added(ItemType::Music),
              (V{"odd/line\nfeed.mp3", "odd/" + longName, "odd/plain.mp3"}));
    const std::string log = Log();
    EXPECT_TRUE(Has(log, "bad\\xFF.mp3"));
    EXPECT_TRUE(Has(log, "carriage\\x0Dreturn.mp3"));
    EXPECT_TRUE(Has(log, "caf\\xE9"));

    // What was added reads back as the same paths: a scan after saving and loading
    // again adds nothing.
    ASSERT_TRUE(db().saveAs(pf.dir / "copy.xml"));
    ASSERT_TRUE(db().load(pf.dir / "copy.xml").ok);
    Scan((media / "odd"), true, true, true);
    EXPECT_EQ(db().itemCount(), 3u);
}

TEST_F(FolderScan, CancelEndsTheWholeScan)
{
    for (const char* f : {"s1/a.jpg", "s1/b.jpg", "s2/a.jpg", "s2/b.jpg", "s3/a.jpg"})
        Put(f);
    pf.host.add.show();
    pf.host.add.onPath = [&](const std::string& p) {
        if (p.find("/s2/") != std::string::npos)
            pf.host.add.cancelFlag = true;
    };
    EXPECT_FALSE(Scan(media.path(), true, true, true));
    // The file being added when Cancel came stays; the rest of s2 and s3 are not
    // scanned, and only the finished folder got its group.
    EXPECT_EQ(Added(ItemType::Photo), (V{"s1/a.jpg", "s1/b.jpg", "s2/a.jpg"}));
    EXPECT_EQ(Groups(ItemType::Magazine),
              (std::map<std::string, V>{{"s1", {"s1/a.jpg", "s1/b.jpg"}}}));
    EXPECT_FALSE(pf.host.add.visible);

    // In the watch-folder scan, Cancel also ends the folders still to come, and a Cancel
    // left over from the operation before does not stop the next scan.
    test::TempDir second;
    second.write("x.jpg", "data");
    Watch(media.path());
    Watch(second.path());
    BackScan();
    EXPECT_EQ(Added(ItemType::Photo).size(), 4u); // s2/b.jpg, then cancelled
    EXPECT_TRUE(Has(Log(), "Background scan cancelled"));
    pf.host.add.onPath = nullptr;
    BackScan();
    EXPECT_EQ(Added(ItemType::Photo).size(), 6u);
}

TEST_F(FolderScan, KnownFilesAskOnlyWhenNotSkipped)
{
    Put("a.jpg");
    ASSERT_TRUE(Scan(media.path(), false, false, true));
    Scan(media.path(), false, false, true);
    EXPECT_TRUE(pf.host.messages.empty());
    Scan(media.path(), false, false, false);
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].text, "This file already exists in the DB");
    EXPECT_EQ(db().itemCount(), 1u);
}

// Known paths are compared as they read back (stored escaped), and only exact ones are
// passed over: a new file whose name differs by a character is added.
TEST_F(FolderScan, RescanPassesOverExactlyTheKnownFiles)
{
    const V known = {"a.jpg", "it's #1.jpg", "x/b.jpg"};
    for (const std::string& name : known)
        Put(name);
    ASSERT_TRUE(Scan(media.path(), true, false, true));
    ASSERT_EQ(Added(ItemType::Photo), known);
    for (const char* name : {"A.jpg", "it's #2.jpg", "it#039s #1.jpg", "x/B.jpg"})
        Put(name);
    ASSERT_TRUE(Scan(media.path(), true, false, true));
    EXPECT_EQ(Added(ItemType::Photo), (V{"A.jpg", "a.jpg", "it#039s #1.jpg", "it's #1.jpg",
                                         "it's #2.jpg", "x/B.jpg", "x/b.jpg"}));
    EXPECT_TRUE(pf.host.messages.empty());
}

} // namespace
} // namespace korvi
