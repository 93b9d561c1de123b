// The library's save store: scanning the saves folder, adding, deleting, preparing the
// folder of a copied save, and listing the library's saves.

#include "save_folders.h"
#include "saves/library_saves.h"
#include "saves/save_files.h"

#include "core/library/database.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::SaveValues;
using test::WriteSave;

// Each test gets its own program folder with library/Saves inside it, the database path set to the
// library, and a run log. Tests search that log for the lines a scan writes.
class LibrarySaves : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loads the program folder first, since every later step uses pf.dir and pf.app.
        pf.load();
        library = pf.dir / "library";
        saves = library / "Saves";
        fs::create_directories(saves);
        // The scan looks below this path. The test that clears it gets no saves, though the scan
        // still ends with its closing log line.
        pf.app.options.gDefaultDBPath = library.string();
        pf.app.gDebugLog = true;
        ASSERT_TRUE(pf.app.log.open(pf.dir / "RunLog.txt"));
    }

    // Closes the log before reading it back, so call it only once everything the test checks has
    // been logged.
    std::string Log()
    {
        pf.app.log.close();
        return pf.readFile("RunLog.txt");
    }

    // Fills a fresh vector from LoadLocalSaves on every call, so it shows the database as it
    // stands right now.
    std::vector<SaveGame> Listed()
    {
        std::vector<SaveGame> games;
        LoadLocalSaves(pf.app, games);
        return games;
    }

    // The listed library saves, as SaveListSummary gives them.
    std::string Summary() { return test::SaveListSummary(Listed()); }

    // The search resumes one past each hit, so overlapping hits count: "aaa" holds "aa" twice.
    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // Tests edit this node directly to rename a game, clear all items, or add items that
    // AddSaveToDB would not make.
    pugi::xml_node SavesNode() { return pf.app.gDBDoc.root().child("saves"); }

    test::ProgramFolder pf;
    fs::path library, saves;
};

// Each "<#10>" becomes CR LF, even when markers are adjacent; a marker split by other text, as in
// "<#1>0", stays as it is.
TEST(SaveText, ConvertLineBreaks)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"no markers", "no markers"},
        {"a<#10>b", "a\r\nb"},
        {"x<#10><#10>y", "x\r\n\r\ny"},
        {"<#10>", "\r\n"},
        {"<#1>0", "<#1>0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertLineBreaks(c.in), c.out) << c.in;
}

TEST(SaveFiles, FilesAreIdentical)
{
    test::TempDir dir;
    // 70000 bytes is more than 65535, so only a comparison that runs over the whole length sees
    // the last byte differ.
    test::Bytes big(70000, 7), bigOther = big;
    bigOther.back() = 8; // differs beyond any 16-bit index
    test::WriteBytes(dir / "a", big);
    test::WriteBytes(dir / "a-copy", big);
    test::WriteBytes(dir / "a-last-byte", bigOther);
    test::WriteBytes(dir / "short", test::B("abc"));
    test::WriteBytes(dir / "empty", {});
    test::WriteBytes(dir / "empty2", {});
    // The table expects a file and a link to it to count as not identical.
    fs::create_symlink(dir / "a", dir / "link-to-a");
    fs::create_directory(dir / "folder");

    // Two empty files, a missing file, and a folder against itself all count as not identical,
    // while a file against itself does.
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"a", "a-copy", true},         {"a", "a", true},           {"a", "a-last-byte", false},
        {"a", "short", false},         {"empty", "empty2", false}, {"a", "missing", false},
        {"missing", "missing", false}, {"a", "link-to-a", false},  {"folder", "folder", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesAreIdentical(dir / c.a, dir / c.b), c.same) << c.a << " / " << c.b;
}

// A save in a nested folder and one directly under Saves are both added. A second scan adds
// neither again, and each scan writes one end-of-scan line.
TEST_F(LibrarySaves, ScanAddsNewSavesOnceWithTheirLogLines)
{
    WriteSave(saves / "Game A" / "Slot 1", {"Game A", "Slot 1", "Line<#10>two", "GAMEA00"});
    WriteSave(saves / "loose", {"Game B", "Start", "", "GAMEB00"});

    ScanSavesFolder(pf.app);
    // The summary lists games split by " | ", each as its name, a colon and the keys of its saves.
    EXPECT_EQ(Summary(), "Game A: GAMEA00 | Game B: GAMEB00");
    std::vector<SaveGame> games = Listed();
    EXPECT_EQ(games[0].Saves[0].Title, "Slot 1");
    // The stored detail has its line break marker turned into CR LF.
    EXPECT_EQ(games[0].Saves[0].Detail, "Line\r\ntwo");
    EXPECT_EQ(games[0].Saves[0].Path, (saves / "Game A" / "Slot 1").string());
    EXPECT_FALSE(games[0].Expanded);
    EXPECT_EQ(games[0].Saves[0].IconPath, "");

    // A second scan knows both.
    ScanSavesFolder(pf.app);
    EXPECT_EQ(Summary(), "Game A: GAMEA00 | Game B: GAMEB00");

    std::string log = Log();
    // Two new-save lines over two scans show that the second scan logged none.
    EXPECT_EQ(Count(log, "NEW SAVE\tNew save found in folder "), 2);
    EXPECT_NE(log.find("Save added to DB - Game A - Slot 1"), std::string::npos);
    EXPECT_NE(log.find("New save found in folder " + (saves / "loose").string()),
              std::string::npos);
    EXPECT_EQ(Count(log, "End of saves scan"), 2);
}

// A save counts as known only by its bytes and only within a game of the same name.
TEST_F(LibrarySaves, ScanRecognisesSavesByContentWithinTheGameOfTheSameName)
{
    const SaveValues v{"Game A", "Slot 1", "", "GAMEA00"};
    WriteSave(saves / "first", v);
    ScanSavesFolder(pf.app);

    // A byte-identical copy elsewhere under the same game adds nothing.
    fs::copy(saves / "first", saves / "copy");
    // A changed save of the same game is a further item of it.
    WriteSave(saves / "changed", {"Game A", "Slot 1", "later", "GAMEA00"});
    // The byte-identical copy was not added; the changed save was, so the game holds two items
    // with the same key.
    ScanSavesFolder(pf.app);
    EXPECT_EQ(Summary(), "Game A: GAMEA00 GAMEA00");

    // Bytes known only under a game of another name do not count: the save is added
    // once more under its own game (and its copies then count as known).
    pugi::xml_node name = SavesNode().child("game").child("name");
    name.text().set("Renamed");
    WriteSave(saves / "again", v);
    ScanSavesFolder(pf.app);
    // The renamed game keeps its two items, and a new game under the original name gets two of its
    // own.
    EXPECT_EQ(Summary(), "Renamed: GAMEA00 GAMEA00 | Game A: GAMEA00 GAMEA00");
}

TEST_F(LibrarySaves, ScanWalksDeepTreesInnerFoldersFirstAndFollowsNoLinks)
{
    fs::path deep = saves;
    // Builds a save forty folders below Saves; the scan must still find it.
    for (int i = 0; i < 40; ++i)
        deep /= "level" + std::to_string(i);
    WriteSave(deep, {"Deep", "Bottom", "", "DEEP0"});
    WriteSave(saves / "outer", {"Nest", "Outer", "", "OUTER"});
    WriteSave(saves / "outer" / "inner", {"Nest", "Inner", "", "INNER"});
    WriteSave(pf.dir / "elsewhere", {"Linked", "Away", "", "LINK0"});
    // A folder link and a file link both lead to a save outside Saves; neither may be listed.
    fs::create_directory_symlink(pf.dir / "elsewhere", saves / "link");
    fs::create_symlink(pf.dir / "elsewhere" / "PARAM.SFO", saves / "outer" / "inner" / "x.sfo");

    ScanSavesFolder(pf.app);
    std::string summary = Summary();
    EXPECT_NE(summary.find("Deep: DEEP0"), std::string::npos);
    EXPECT_NE(summary.find("Nest: INNER OUTER"), std::string::npos); // inner first
    EXPECT_EQ(summary.find("Linked"), std::string::npos);
}

// A hidden folder anywhere in the tree, a dot-named old copy and a staged temporary folder are
// passed over; only the plain slot is listed.
TEST_F(LibrarySaves, ScanPassesOverHiddenAndUnfinishedCopies)
{
    WriteSave(saves / "Game" / "Slot", {"Game", "Slot", "", "G00"});
    WriteSave(saves / "Game" / ".Slot.korvi-old", {"Game", "Old", "", "G00"});
    WriteSave(saves / "Game" / "~KV00001.TMP", {"Game", "Staged", "", "G00"});
    WriteSave(saves / ".hidden" / "Inner", {"Hidden", "Inner", "", "H00"});
    ScanSavesFolder(pf.app);
    EXPECT_EQ(Summary(), "Game: G00");
}

TEST_F(LibrarySaves, ScanSkipsFoldersItCannotRead)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: folder permissions do not stop reading";
    WriteSave(saves / "locked" / "save", {"Locked", "L", "", "LOCK0"});
    WriteSave(saves / "open", {"Open", "O", "", "OPEN0"});
    ::chmod((saves / "locked").c_str(), 0);
    // Access is given back right after the scan, before any check, so a failing check cannot leave
    // behind a folder that cleanup cannot remove.
    ScanSavesFolder(pf.app);
    ::chmod((saves / "locked").c_str(), 0755);
    EXPECT_EQ(Summary(), "Open: OPEN0");
    EXPECT_NE(Log().find("Cannot read folder " + (saves / "locked").string()), std::string::npos);
}

// Covers both a missing Saves folder and a cleared library path; each scan still logs its end.
TEST_F(LibrarySaves, ScanWithoutSavesFolderOrLibraryFolderAddsNothing)
{
    fs::remove_all(saves);
    ScanSavesFolder(pf.app);
    pf.app.options.gDefaultDBPath.clear();
    ScanSavesFolder(pf.app);
    EXPECT_EQ(Summary(), "");
    EXPECT_EQ(Count(Log(), "End of saves scan"), 2);
}

// An apostrophe is stored as #039 in the raw node but listed as typed, and the second save finds
// the same game.
TEST_F(LibrarySaves, ApostrophesAreStoredEscapedAndFindTheirGame)
{
    WriteSave(saves / "one", {"Tom's Game", "It's one", "", "TOM0"});
    WriteSave(saves / "two", {"Tom's Game", "Two", "", "TOM1"});
    ASSERT_TRUE(AddSaveToDB(pf.app, (saves / "one").string()));
    ASSERT_TRUE(AddSaveToDB(pf.app, (saves / "two").string()));
    EXPECT_EQ(Summary(), "Tom's Game: TOM0 TOM1");
    EXPECT_EQ(StoredText(SavesNode().child("game").child("name")), "Tom#039s Game");
    EXPECT_EQ(Listed()[0].Saves[0].Title, "It's one");

    // A folder without a PARAM.SFO is not added as an empty save.
    fs::create_directory(saves / "empty");
    EXPECT_FALSE(AddSaveToDB(pf.app, (saves / "empty").string()));
    EXPECT_EQ(Summary(), "Tom's Game: TOM0 TOM1");
}

// An empty database lists one placeholder: a game with no name holding one save with no title.
// IsEmptySaveList tells it apart from real entries with empty names.
TEST_F(LibrarySaves, ListFollowsTheGrowthRule)
{
    std::vector<SaveGame> games = Listed();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].Name, "");
    ASSERT_EQ(games[0].Saves.size(), 1u);
    EXPECT_EQ(games[0].Saves[0].Title, "");
    EXPECT_TRUE(IsEmptySaveList(games));

    // A game without a name and a save without a title are kept, not overwritten.
    WriteSave(saves / "a", {"", "", "", "NONAME0"});
    WriteSave(saves / "b", {"", "Titled", "", "NONAME1"});
    WriteSave(saves / "c", {"Named", "", "", "NAMED0"});
    ASSERT_TRUE(AddSaveToDB(pf.app, (saves / "a").string()));
    ASSERT_TRUE(AddSaveToDB(pf.app, (saves / "b").string()));
    ASSERT_TRUE(AddSaveToDB(pf.app, (saves / "c").string()));
    games = Listed();
    EXPECT_FALSE(IsEmptySaveList(games));
    // Both nameless saves join one game with an empty name, listed as ": ".
    EXPECT_EQ(Summary(), ": NONAME0 NONAME1 | Named: NAMED0");
}

// The item named by the path goes, along with its folder, read-only content included, and then the
// game folder once it is empty.
TEST_F(LibrarySaves, DeleteRemovesTheSaveItsFolderAndTheEmptyGameFolder)
{
    const fs::path one = WriteSave(saves / "Game" / "one", {"Game", "One", "", "KEY"});
    const fs::path two = WriteSave(saves / "Game" / "two", {"Game", "Two", "", "KEY"});
    AddSaveToDB(pf.app, one.string());
    AddSaveToDB(pf.app, two.string());
    // Read-only content goes too.
    ::chmod((two / "DATA.BIN").c_str(), 0444);
    ::chmod(two.c_str(), 0555);

    // Both items share the key; the one named by its path goes.
    const auto changes = pf.app.gDBDoc.changeCount();
    EXPECT_TRUE(DeleteSaveFromDB(pf.app, two.string()));
    EXPECT_GT(pf.app.gDBDoc.changeCount(), changes); // for the automatic save
    EXPECT_EQ(Summary(), "Game: KEY");
    EXPECT_EQ(Listed()[0].Saves[0].Path, one.string());
    EXPECT_FALSE(fs::exists(two));
    EXPECT_TRUE(fs::exists(one / "PARAM.SFO"));

    // Deleting the last item removes the game node and the empty Game folder but keeps Saves.
    // Deleting the same path again finds nothing and returns false.
    EXPECT_TRUE(DeleteSaveFromDB(pf.app, one.string()));
    EXPECT_FALSE(SavesNode().child("game"));
    EXPECT_FALSE(fs::exists(saves / "Game"));
    EXPECT_TRUE(fs::exists(saves));
    EXPECT_FALSE(DeleteSaveFromDB(pf.app, one.string()));
}

// A save's folder may hold other saves: the scan takes nested save folders, and a save
// sent from the stick lands in <game>/<title> - <detail>, inside a save the scan found
// directly in the game's folder. A deletion takes the save's own files only.
TEST_F(LibrarySaves, DeleteKeepsTheSavesInsideTheSavesFolder)
{
    // Each case names folders below Saves. Kept and gone are checked after the deletion of the
    // save named by deleted.
    struct Case {
        std::string label;
        std::vector<std::string> saves; // in the library, as folders below Saves
        std::vector<std::string> files; // more files, below Saves
        std::string deleted;
        std::vector<std::string> kept, gone; // below Saves, after the deletion
        std::string listed;                  // the library's saves after it
        std::string vanished = {};           // a listed save's folder removed beforehand
    } cases[] = {
        {"sent into a scanned save",
         {"PATAPON", "PATAPON/Slot - Detail"},
         {},
         "PATAPON",
         {"PATAPON/Slot - Detail/PARAM.SFO", "PATAPON/Slot - Detail/DATA.BIN"},
         {"PATAPON/PARAM.SFO", "PATAPON/DATA.BIN"},
         "G: PATAPON/Slot - Detail"},
        {"nested two deep",
         {"Outer", "Outer/a/Inner"},
         {"Outer/a/note.txt", "Outer/extra/file.bin"},
         "Outer",
         {"Outer/a/Inner/PARAM.SFO", "Outer/a/note.txt"},
         {"Outer/PARAM.SFO", "Outer/extra"},
         "G: Outer/a/Inner"},
        {"a save the library does not list",
         {"Outer"},
         {"Outer/Stray/PARAM.SFO", "Outer/Stray/DATA.BIN"},
         "Outer",
         {"Outer/Stray/PARAM.SFO", "Outer/Stray/DATA.BIN"},
         {"Outer/PARAM.SFO", "Outer/DATA.BIN"},
         ""},
        {"the inner save",
         {"Outer", "Outer/Inner"},
         {},
         "Outer/Inner",
         {"Outer/PARAM.SFO", "Outer/DATA.BIN"},
         {"Outer/Inner"},
         "G: Outer"},
        {"a listed save whose folder is gone",
         {"Outer", "Outer/Ghost"},
         {},
         "Outer",
         {},
         {"Outer"},
         "",
         "Outer/Ghost"},
    };
    // Every case starts from an empty Saves folder and an empty saves node, so no case sees
    // another's items.
    for (const Case& c : cases) {
        fs::remove_all(saves);
        SavesNode().remove_children();
        // Each save is filed under game G with its folder as title and key, so the summary reads
        // "G: <folder>".
        for (const std::string& folder : c.saves)
            ASSERT_TRUE(
                AddSaveToDB(pf.app, WriteSave(saves / folder, {"G", folder, "", folder}).string()));
        for (const std::string& file : c.files)
            test::WriteBytes(saves / file, test::B(file));
        // Removes a save's folder after it was added, leaving a database item that has no folder.
        if (!c.vanished.empty())
            fs::remove_all(saves / c.vanished);

        // Deletion succeeds in every case, even when a listed folder is already gone.
        EXPECT_TRUE(DeleteSaveFromDB(pf.app, (saves / c.deleted).string())) << c.label;
        for (const std::string& path : c.kept)
            EXPECT_TRUE(fs::exists(saves / path)) << c.label << ": " << path;
        for (const std::string& path : c.gone)
            EXPECT_FALSE(fs::exists(saves / path)) << c.label << ": " << path;
        EXPECT_EQ(Summary(), c.listed) << c.label;
    }
}

TEST_F(LibrarySaves, DeleteLeavesEveryFolderOutsideTheSavesFolderAlone)
{
    fs::create_directories(saves / "Game");
    // A link from inside the saves tree to the folder outside it.
    fs::create_directory_symlink(pf.dir / "away", saves / "Game" / "linked");
    struct Case {
        std::string label;
        fs::path folder;
    } cases[] = {
        {"outside", pf.dir / "away"},
        {"dot-dot", saves / ".." / ".." / "away"},
        {"through a link", saves / "Game" / "linked" / "inner"},
        {"the saves folder", saves},
        {"relative", fs::path("library") / "Saves" / "x"},
    };
    WriteSave(pf.dir / "away" / "inner", {"Game", "Inner", "", "IN"});
    // Each case puts an item with its path straight into the database, so the path can point
    // outside Saves, at Saves itself, or be relative.
    for (const Case& c : cases) {
        WriteSave(pf.dir / "away", {"Game", c.label, "", "AWAY"});
        pugi::xml_node game = SavesNode().append_child("game");
        pf.app.gDBDoc.SetNodeElement(game, "name", "Game");
        pugi::xml_node item = game.append_child("item");
        pf.app.gDBDoc.SetNodeElement(item, "path", c.folder.string());

        // The database item and its game go every time, yet the save outside, the one behind the
        // link, and Saves itself all remain.
        EXPECT_TRUE(DeleteSaveFromDB(pf.app, c.folder.string())) << c.label;
        EXPECT_FALSE(SavesNode().child("game")) << c.label;
        EXPECT_TRUE(fs::exists(pf.dir / "away" / "PARAM.SFO")) << c.label;
        EXPECT_TRUE(fs::exists(pf.dir / "away" / "inner" / "PARAM.SFO")) << c.label;
        EXPECT_TRUE(fs::exists(saves)) << c.label;
    }
    EXPECT_NE(Log().find("left in place: " + (pf.dir / "away").string()), std::string::npos);
}

TEST_F(LibrarySaves, PrepareSaveFolderNamesASafeFolderAndAsksBeforeOverwriting)
{
    std::string made = PrepareSaveFolder(pf.app, "Game: Two", "Slot<#10>1", "Given");
    // "Game: Two" loses its colon, "<" and ">" are dropped from the title, and title and detail
    // are joined with " - ".
    EXPECT_EQ(made, (saves / "Game Two" / "Slot#101 - Given").string());
    EXPECT_TRUE(fs::is_directory(saves / "Game Two"));
    EXPECT_FALSE(fs::exists(made)); // the copy makes it

    // Carriage returns and line feeds never reach a folder name; ".." is no name, and
    // no part starts with a dot.
    made = PrepareSaveFolder(pf.app, "..", "A\r\nB", ".");
    // ".." turns into "_", each CR and LF turns into a space, and the dot-only detail ends up
    // empty, giving "A  B - ".
    EXPECT_EQ(made, (saves / "_" / "A  B - ").string());

    // An existing save folder: No gives no folder; Yes gives it with the old save still
    // in it, for the copy replaces it only once the new save is whole.
    test::WriteBytes(fs::path(made) / "keep", test::B("x"));
    // Queued answers: the next question gets No, the one after it Yes.
    pf.host.answers = {MsgAnswer::No, MsgAnswer::Yes};
    EXPECT_EQ(PrepareSaveFolder(pf.app, "..", "A\r\nB", "."), "");
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].text,
              "This save already exists in the DB, would you like to overwrite it?");
    EXPECT_EQ(pf.host.messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(pf.host.messages[0].title, kProgramTitle);
    EXPECT_EQ(pf.host.messages[0].defaultAnswer, MsgAnswer::No);
    // Yes returns the same path and leaves the old file in place.
    EXPECT_EQ(PrepareSaveFolder(pf.app, "..", "A\r\nB", "."), made);
    EXPECT_EQ(test::ReadWholeFile(fs::path(made) / "keep"), "x");

    // A file of the save folder's name is no save to overwrite.
    test::WriteBytes(saves / "_" / "File - x", test::B("x"));
    std::string error;
    // The error goes to the optional out-parameter instead of a question, so the message count
    // stays at the two asked earlier.
    EXPECT_EQ(PrepareSaveFolder(pf.app, "..", "File", "x", &error), "");
    EXPECT_EQ(error, (saves / "_" / "File - x").string() + " is not a folder");
    EXPECT_EQ(pf.host.messages.size(), 2u);
}

// Skipped when the fixture saves are absent; otherwise three real saves are copied under "copied".
TEST_F(LibrarySaves, RealSavesAreFoundWithTheirTitles)
{
    if (!fs::is_directory(test::FixtureSaveData()))
        GTEST_SKIP() << "no fixture saves at " << test::FixtureSaveData();
    for (const char* name : {"UCES00995_DATA00", "ULJM05681MAIN00", "ULUS10450STORE.000"})
        test::CopyWritable(test::FixtureSaveData() / name, saves / "copied" / name);

    std::vector<SaveGame> games;
    // The refresh picks up the copied folders without a separate scan call: three games, each with
    // one save.
    RefreshLocalSaves(pf.app, games);
    ASSERT_EQ(games.size(), 3u);
    std::map<std::string, SaveItem> byName;
    for (const SaveGame& g : games) {
        ASSERT_EQ(g.Saves.size(), 1u);
        byName[g.Name] = g.Saves[0];
    }
    EXPECT_EQ(byName["PATAPON"].Title, "DAHHSE CNCTEMS");
    EXPECT_EQ(byName["PATAPON"].Folder, "UCES00995_DATA00");
    EXPECT_EQ(byName["初音ミク -Project DIVA- 2nd"].Title, "システムデータ");
    EXPECT_EQ(byName["初音ミク -Project DIVA- 2nd"].Detail, " 46時間 4分40秒");
    EXPECT_EQ(byName["Silent Hill: Shattered Memories"].Path,
              (saves / "copied" / "ULUS10450STORE.000").string());

    // A copy of a real save in a second place is known by its content.
    test::CopyWritable(test::FixtureSaveData() / "UCES00995_DATA00", saves / "again");
    // A byte-identical copy in a second place adds no fourth game.
    RefreshLocalSaves(pf.app, games);
    EXPECT_EQ(games.size(), 3u);
}

} // namespace
} // namespace korvi
