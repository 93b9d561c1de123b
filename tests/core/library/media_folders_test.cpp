/*
 * Checks the media folder tree and the moves into it. CreateMediaFolders makes the kMediaFolders
 * tree under a folder and makes that folder the default library path. MoveItemToMediaFolder moves
 * an item's file, or a group's members, into the folder for its type and stores the new path. Each
 * test adds files under the program folder, moves them, then compares stored paths and file
 * contents.
 */
#include "core/library/adding.h"
#include "core/library/groups.h"
#include "core/library/media_folders.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;

class MediaFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.load();
        library = pf.dir / "library";
        // Every test starts with the tree made under "library" and that folder set as the default.
        ASSERT_TRUE(CreateMediaFolders(pf.app, library.string()));
    }
    std::string add(const std::string& relative, const std::string& content = "data")
    {
        // Writes the file, adds it to the library and returns the new item id.
        return AddFileToDB(pf.app, pf.dir.write(relative, content).string());
    }
    std::string path(const std::string& id) { return pf.app.gDBDoc.GetDBItemElement(id, "path"); }

    test::ProgramFolder pf;
    fs::path library;
};

TEST_F(MediaFolders, CreatesTheTreeAndTakesTheFolderOver)
{
    EXPECT_EQ(pf.app.options.gDefaultDBPath, library.string());
    for (std::string_view folder : kMediaFolders)
        EXPECT_TRUE(fs::is_directory(library / folder)) << folder;
    // On a complete tree nothing is made and the answer is the same.
    pf.dir.write("library/Music/keep.mp3", "x");
    EXPECT_TRUE(CreateMediaFolders(pf.app, library.string()));
    EXPECT_TRUE(fs::exists(library / "Music/keep.mp3"));
}

TEST_F(MediaFolders, FailureKeepsTheLibraryFolder)
{
    pf.dir.write("blocked/Music", "a file where a folder must go");
    // A file named Music stands where the folder must go, and a path below that file cannot be
    // made either.
    EXPECT_FALSE(CreateMediaFolders(pf.app, (pf.dir / "blocked").string()));
    EXPECT_FALSE(CreateMediaFolders(pf.app, (pf.dir / "blocked/Music/sub").string()));
    EXPECT_FALSE(CreateMediaFolders(pf.app, ""));
    // The default path set in SetUp survives all three failures.
    EXPECT_EQ(pf.app.options.gDefaultDBPath, library.string());
}

TEST_F(MediaFolders, FilesGoToTheirTypeFolders)
{
    std::string photo = add("in/Pic.JPG");
    std::string music = add("in/Song.mp3");
    std::string video = add("in/Clip.MP4");
    // The name holds "/" and "..", and the move below turns each "/" into "_".
    pf.app.gDBDoc.SetDBItemElement(photo, "name", "Beach/../Day");
    std::string demo = add("in/game/EBOOT.PBP");
    for (const std::string& id : {photo, music, video, demo})
        EXPECT_TRUE(MoveItemToMediaFolder(pf.app, id));
    // A photo takes its item name; "/" cannot lead it out of the folder.
    EXPECT_EQ(path(photo), (library / "Photos/Beach_.._Day.jpg").string());
    EXPECT_EQ(path(music), (library / "Music/Song.mp3").string());
    // Extensions come out in lower case, so Clip.MP4 becomes Clip.mp4.
    EXPECT_EQ(path(video), (library / "Videos/Clip.mp4").string());
    // The demo is left where it is, yet its move still reports true.
    EXPECT_EQ(path(demo), (pf.dir / "in/game/EBOOT.PBP").string()); // not moved
    for (const std::string& id : {photo, music, video, demo})
        EXPECT_TRUE(fs::is_regular_file(path(id))) << path(id);
    EXPECT_FALSE(fs::exists(pf.dir / "in/Song.mp3"));
}

TEST_F(MediaFolders, ClashesGetUniqueNamesAndNothingIsOverwritten)
{
    pf.dir.write("library/Music/Song.mp3", "older");
    pf.dir.write("library/Music/Song (2).mp3", "older 2");
    std::string a = add("in/a/Song.mp3", "new a");
    std::string b = add("in/b/Song.mp3", "new b");
    EXPECT_TRUE(MoveItemToMediaFolder(pf.app, a));
    EXPECT_TRUE(MoveItemToMediaFolder(pf.app, b));
    // Song and Song (2) are taken, so the first newcomer gets (3) and the second (4), and both
    // older files keep their content.
    EXPECT_EQ(path(a), (library / "Music/Song (3).mp3").string());
    EXPECT_EQ(path(b), (library / "Music/Song (4).mp3").string());
    EXPECT_EQ(test::ReadWholeFile(library / "Music/Song.mp3"), "older");
    EXPECT_EQ(test::ReadWholeFile(library / "Music/Song (2).mp3"), "older 2");
    EXPECT_EQ(test::ReadWholeFile(path(b)), "new b");
    // Moving an item already in place leaves it where it is.
    EXPECT_TRUE(MoveItemToMediaFolder(pf.app, a));
    EXPECT_EQ(path(a), (library / "Music/Song (3).mp3").string());
}

TEST_F(MediaFolders, GroupMembersGoToTheGroupFolder)
{
    std::string p1 = add("in/x/one.jpg", "1"), p2 = add("in/y/one.jpg", "2");
    std::string m1 = add("in/a.mp3"), m2 = add("in/b.mp3");
    std::string mag = CreateGroup(pf.app, {p1, p2}, "Holiday", ItemType::Magazine);
    std::string album = CreateGroup(pf.app, {p1}, "../Album", ItemType::PhotoAlbum);
    std::string list = CreateGroup(pf.app, {m1, m2}, "Trip", ItemType::Playlist);
    EXPECT_TRUE(MoveItemToMediaFolder(pf.app, mag));
    // Both members are named one.jpg, so the second becomes "one (2).jpg" inside the group folder.
    EXPECT_EQ(path(p1), (library / "Photos/Magazines/Holiday/one.jpg").string());
    EXPECT_EQ(path(p2), (library / "Photos/Magazines/Holiday/one (2).jpg").string());
    EXPECT_EQ(test::ReadWholeFile(path(p2)), "2");
    EXPECT_TRUE(MoveItemToMediaFolder(pf.app, album));
    // p1 moves again, out of the magazine folder into the album's, whose name "../Album" becomes
    // ".._Album".
    EXPECT_EQ(path(p1), (library / "Photos/PhotoAlbums/.._Album/one.jpg").string());
    EXPECT_TRUE(MoveItemToMediaFolder(pf.app, list));
    EXPECT_EQ(path(m2), (library / "Music/Playlists/Trip/b.mp3").string());
}

TEST_F(MediaFolders, AFileThatCannotMoveKeepsItsPath)
{
    std::string gone = add("in/gone.mp3");
    fs::remove(pf.dir / "in/gone.mp3");
    // Returns false and keeps the stored path when the file is missing.
    EXPECT_FALSE(MoveItemToMediaFolder(pf.app, gone));
    EXPECT_EQ(path(gone), (pf.dir / "in/gone.mp3").string());
}

} // namespace
} // namespace korvi
