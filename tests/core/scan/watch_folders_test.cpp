// The watch section as the watch-folder window edits it, read back by LoadWatchFolders.

#include "core/library/options.h"
#include "core/scan/watch_folders.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace korvi {
namespace {

namespace fs = std::filesystem;

TEST(WatchFolders, AddedFolderRoundTripsExactly)
{
    test::ProgramFolder pf;
    pf.load();
    Database& db = pf.app.gDBDoc;
    // "#039" would read back as an apostrophe through the item text unescaping; watch
    // paths are stored and read as they are.
    const std::string odd = "/media/Music #039 O'Brien/#1 & <Hits>";
    ASSERT_TRUE(AddWatchFolder(db, odd));
    ASSERT_TRUE(AddWatchFolder(db, "/home/u/Photos"));

    pugi::xml_node folder = FindWatchFolder(db, odd);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder.next_sibling(), FindWatchFolder(db, "/home/u/Photos"));
    std::vector<std::string> children;
    for (pugi::xml_node c : folder.children())
        children.emplace_back(c.name());
    EXPECT_EQ(children, (std::vector<std::string>{"path", "music", "video", "photo"}));

    ASSERT_TRUE(SetWatchFlag(db, odd, WatchKind::Photo, false));
    EXPECT_EQ(StoredText(folder.child("photo")), "0");
    EXPECT_EQ(StoredText(folder.child("music")), "1");
    EXPECT_EQ(GetWatchFlag(db, odd, WatchKind::Photo), 0);
    EXPECT_EQ(GetWatchFlag(db, odd, WatchKind::Video), 1);

    // Through a save and a fresh load, as the next start reads it.
    ASSERT_TRUE(db.save());
    test::ProgramFolder again(pf.readFile("db.xml"));
    again.load();
    LoadWatchFolders(again.app);
    ASSERT_FALSE(again.app.gNoWatchFolders);
    ASSERT_EQ(again.app.gWatchFolders.size(), 2u);
    EXPECT_EQ(again.app.gWatchFolders[0].sPath, odd);
    EXPECT_EQ(again.app.gWatchFolders[0].iPhoto, 0);
    EXPECT_EQ(again.app.gWatchFolders[0].iMusic, 1);
    EXPECT_EQ(WatchFolderPaths(again.app.gDBDoc)[0], odd);

    ASSERT_TRUE(RemoveWatchFolder(db, odd));
    EXPECT_FALSE(FindWatchFolder(db, odd));
    EXPECT_FALSE(RemoveWatchFolder(db, odd));
    EXPECT_FALSE(SetWatchFlag(db, odd, WatchKind::Music, true));
}

TEST(WatchFolders, SameFolderIsNotAddedTwice)
{
    test::ProgramFolder pf;
    pf.load();
    Database& db = pf.app.gDBDoc;
    const fs::path real = pf.dir.path() / "media";
    fs::create_directories(real);
    fs::create_directory_symlink(real, pf.dir.path() / "link");

    ASSERT_TRUE(AddWatchFolder(db, real.string()));
    for (const std::string& same :
         {real.string() + "/", real.string() + "//", real.string() + "/./",
          (pf.dir.path() / "media/sub/..").string(), (pf.dir.path() / "link").string()})
        EXPECT_FALSE(AddWatchFolder(db, same)) << same;
    EXPECT_FALSE(AddWatchFolder(db, ""));
    // A folder inside is another folder.
    EXPECT_TRUE(AddWatchFolder(db, (real / "sub").string()));
    EXPECT_EQ(WatchFolderPaths(db).size(), 2u);
}

TEST(WatchFolders, DelayReplacedInPlace)
{
    test::ProgramFolder pf(
        "<file><options/><watch><folder><path>/a</path><music>1</music><video>1</video>"
        "<photo>1</photo></folder><delay>5</delay><folder><path>/b</path><music>0</music>"
        "<video>1</video><photo>x</photo></folder></watch></file>");
    pf.load();
    SetWatchDelay(pf.app.gDBDoc, 30);
    LoadWatchFolders(pf.app);
    EXPECT_EQ(pf.app.gScanDelay, 30);
    EXPECT_EQ(std::string(pf.app.gDBDoc.watch().child("delay").previous_sibling().name()),
              "folder");
    EXPECT_EQ(std::distance(pf.app.gDBDoc.watch().children("delay").begin(),
                            pf.app.gDBDoc.watch().children("delay").end()),
              1);
    // A flag that is not a number reads as clear.
    EXPECT_EQ(GetWatchFlag(pf.app.gDBDoc, "/b", WatchKind::Photo), 0);

    // A watch section without a delay gets one appended; a document without a watch
    // section gets the section.
    test::ProgramFolder bare("<file><options/></file>");
    bare.load();
    SetWatchDelay(bare.app.gDBDoc, 60);
    ASSERT_TRUE(AddWatchFolder(bare.app.gDBDoc, "/x"));
    LoadWatchFolders(bare.app);
    EXPECT_EQ(bare.app.gScanDelay, 60);
    EXPECT_FALSE(bare.app.gNoWatchFolders);
}

} // namespace
} // namespace korvi
