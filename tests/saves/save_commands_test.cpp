// The save commands on a fake stick: copies in both directions, replacing, refusing,
// and deleting, each leaving both sides whole.

#include "save_stick.h"
#include "saves/library_saves.h"
#include "saves/save_commands.h"

#include "core/library/jobs.h"
#include "platform/real_mount.h"
#include "platform/work_names.h"
#include "support/fat_stick.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::SaveValues;
using test::TreeContent;
using test::WriteSave;

// The commands as the save-data manager runs them: the stick is looked at by jobs on its
// queue; the questions are asked and the lists taken in by their applies.
bool CopySaveToPSP(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                   const SaveItem& save)
{
    // CanCopyToPSP is the first gate and needs no job; when it says no, the function returns
    // before anything is queued, so the stick is never touched on this path.
    if (!CanCopyToPSP(app, save))
        return false;
    // Both jobs of the copy go to the queue named for the stick's drive, the check first and the
    // copy second. The code reads plan right after RunJob returns, so it relies on the job and its
    // apply having finished by then.
    const std::string queue = JobRunner::StickQueue(app.device.gPSPDrive);
    GetVolumeSource(app);
    // Stays empty unless DecideCopyToPSP hands back a plan; an empty plan is how a refusal or a No
    // to "Replace Save?" reaches this function.
    std::optional<SaveCopyPlan> plan;
    // The job gets only copies of the drive, the volume source pointer and the save, so it reads
    // no AppState while it runs; the questions and messages belong to the apply, through
    // DecideCopyToPSP.
    test::RunJob<SaveCopyCheck>(
        app, queue,
        [drive = app.device.gPSPDrive, volumes = app.volumes, save](JobContext&) {
            return CheckCopyToPSP(drive, volumes.get(), save);
        },
        [&](SaveCopyCheck check) { plan = DecideCopyToPSP(app, check); });
    // No plan means nothing has been written yet, which is why every refused copy in these tests
    // finds the stick's tree unchanged.
    if (!plan)
        return false;
    // Shared between the job and its apply: the job fills it, the apply reads it. It stays
    // default-built when the copy fails, and FinishCopyToPSP still gets it.
    auto reread = std::make_shared<StickSaves>();
    bool copied = false;
    // The plan is copied out of the optional into the job, and whether the cache was loaded is
    // taken when the job is built, not when it runs.
    test::RunJob<SaveJobResult>(
        app, queue,
        [plan = *plan, reread, stick = StickRefOf(app), loaded = CacheLoaded(cache)](JobContext&) {
            SaveJobResult r = RunSaveCopy(plan, nullptr);
            // The stick's list is read again only after a successful copy, inside the same job, so
            // the reread sees the stick as the copy left it. CacheChangeOf(plan) names the folder
            // the copy touched, and !loaded is passed when the cache had not been loaded.
            if (r.ok)
                *reread = ReadPSPSavesAfter(stick, CacheChangeOf(plan), !loaded);
            return r;
        },
        [&](SaveJobResult r) {
            // FinishCopyToPSP decides the answer from both the copy's result and the reread list;
            // in the full-stick test it returns false and the cache file keeps its old text.
            copied = FinishCopyToPSP(app, cache, PSPGames, *plan, r, *reread);
        });
    return copied;
}

// game works both ways: a caller may pass it empty, and after a copy it holds the game's name,
// which the tests read back as "Game" from the save's own PARAM.SFO.
bool CopySaveToDB(AppState& app, std::vector<SaveGame>& LocalGames, const SaveItem& save,
                  std::string& game)
{
    // Like CanCopyToPSP, this gate needs no job; with the stick pulled this path says "PSP is not
    // connected" and copies nothing.
    if (!CanCopyToDB(app))
        return false;
    const std::string queue = JobRunner::StickQueue(app.device.gPSPDrive);
    std::optional<SaveCopyPlan> plan;
    // The check runs on the stick queue because it reads the save from the stick; its result and
    // the game name go to DecideCopyToDB, which asks the overwrite question in the apply.
    test::RunJob<SaveDBCheck>(
        app, queue, [save, game](JobContext&) { return CheckCopyToDB(save, game); },
        [&](SaveDBCheck check) { plan = DecideCopyToDB(app, save, check, game); });
    if (!plan)
        return false;
    bool copied = false;
    // There is no reread of the stick here: the copy lands in the library, and FinishCopyToDB
    // takes LocalGames to bring the library's list up to date.
    test::RunJob<SaveJobResult>(
        app, queue, [plan = *plan](JobContext&) { return RunSaveCopy(plan, nullptr); },
        [&](SaveJobResult r) { copied = FinishCopyToDB(app, LocalGames, *plan, r); });
    return copied;
}

bool DeletePSPSave(AppState& app, SaveCache& cache, std::vector<SaveGame>& PSPGames,
                   const SaveItem& save)
{
    // The question comes before any job; a No returns false and leaves the save where it was.
    if (!AskDeletePSPSave(app, save))
        return false;
    auto reread = std::make_shared<StickSaves>();
    bool deleted = false;
    test::RunJob<SaveJobResult>(
        app, JobRunner::StickQueue(app.device.gPSPDrive),
        [stick = StickRefOf(app), save, reread, loaded = CacheLoaded(cache)](JobContext&) {
            // The check and the deletion run in one job, so nothing else on the stick queue runs
            // between them.
            SaveJobResult r = CheckAndDeletePSPSave(stick, save);
            if (r.ok)
                *reread = ReadPSPSavesAfter(stick, {save.Folder, {}}, !loaded);
            return r;
        },
        [&](SaveJobResult r) {
            // Gets the reread list only after a successful delete; otherwise it gets the empty
            // StickSaves made above.
            deleted = FinishDeletePSPSave(app, cache, PSPGames, save, r, *reread);
        });
    return deleted;
}

bool DeleteLocalSave(AppState& app, std::vector<SaveGame>& LocalGames, const SaveItem& save)
{
    if (!AskDeleteLocalSave(app))
        return false;
    // A plan is made only for paths PlanDeleteSaveFromDB accepts; without one the job is skipped,
    // removed stays false, and the library is still reloaded below.
    std::optional<SaveFolderDelete> plan = PlanDeleteSaveFromDB(app, save.Path);
    bool removed = false;
    if (plan) {
        // Library deletions run on the library queue, not the stick queue, so a pulled stick does
        // not block them.
        test::RunJob<SaveFolderDeleted>(
            app, JobRunner::kLibraryQueue,
            [d = *plan](JobContext&) { return RunDeleteSaveFolder(d); },
            [&](SaveFolderDeleted deleted) {
                removed = FinishDeleteSaveFromDB(app, *plan, deleted);
            });
    }
    // The library is read again whether or not anything was removed, so LocalGames matches the
    // library after every call.
    LoadLocalSaves(app, LocalGames);
    return removed;
}

// Each test starts with a program folder, a connected fake stick and the stick's saves listed once
// into cache and PSPGames.
class SaveCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf.load();
        stick = std::make_unique<test::SaveStick>(pf.app, pf.dir.path());
        ASSERT_TRUE(stick->connected);
        test::LoadStickSaves(pf.app, cache, PSPGames);
    }

    // A save of the library, added as a copy from the stick would be.
    SaveItem LibrarySave(const SaveValues& v)
    {
        // Library saves sit under saves/<game>/<title - detail>; for {"Game", "Slot 1", "Day 3",
        // ...} that is saves/Game/Slot 1 - Day 3.
        const fs::path folder = stick->saves / v.game / (v.title + " - " + v.detail);
        WriteSave(folder, v);
        AddSaveToDB(pf.app, folder.string());
        LoadLocalSaves(pf.app, LocalGames);
        // Dereferenced without a check, because the folder was added and the list reloaded just
        // above.
        return *FindSaveByPath(LocalGames, folder.string());
    }

    // Lists the stick again first, so the item reflects the folder as it is now. On a miss it
    // records a failure and returns an empty SaveItem, so the test can go on.
    SaveItem StickSave(const std::string& folder, std::string* game = nullptr)
    {
        test::LoadStickSaves(pf.app, cache, PSPGames);
        const SaveItem* s = FindSaveByPath(PSPGames, (stick->saveData / folder).string(), game);
        EXPECT_NE(s, nullptr) << folder;
        return s ? *s : SaveItem{};
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& m : pf.host.messages)
            out.push_back(m.text);
        return out;
    }

    // Nothing but the saves themselves in the save-data folder.
    void ExpectNoLeftovers() const
    {
        // Only the first character is tested: work copies beside the saves start with '.', like
        // the ".GAME00001.korvi-old" folder in the cache test.
        for (const auto& e : fs::directory_iterator(stick->saveData))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }

    test::ProgramFolder pf;
    std::unique_ptr<test::SaveStick> stick;
    SaveCache cache;
    std::vector<SaveGame> LocalGames, PSPGames;
};

TEST_F(SaveCommands, ALibrarySaveGoesToItsOwnFolderOnTheStick)
{
    const SaveItem save = LibrarySave({"Game", "Slot 1", "Day 3", "GAME00001"});
    WriteSave(stick->saveData / "OTHER0001", {"Other", "Keep", "me", "OTHER0001"});
    const auto other = TreeContent(stick->saveData / "OTHER0001");

    ASSERT_TRUE(CopySaveToPSP(pf.app, cache, PSPGames, save));
    // The new folder is named by the save's own folder field, GAME00001, not by the library
    // folder's "Slot 1 - Day 3".
    EXPECT_EQ(TreeContent(stick->saveData / "GAME00001"), TreeContent(save.Path));
    EXPECT_EQ(TreeContent(stick->saveData / "OTHER0001"), other);
    ExpectNoLeftovers();
    std::string game;
    const SaveItem* listed =
        FindSaveByPath(PSPGames, (stick->saveData / "GAME00001").string(), &game);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(game, "Game");
    EXPECT_EQ(listed->Title, "Slot 1");
    // The copy also writes the stick's cache file, so the new folder is listed there without
    // another full reading.
    EXPECT_NE(test::ReadWholeFile(fs::path(stick->stick) / kSaveCacheName)
                  .find("<folder>GAME00001</folder>"),
              std::string::npos);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SaveCommands, TheStatusLineReadsTheSpaceAgainAfterACopyOrADeletion)
{
    // The capacity bar shows the space read after the command, not the space before it.
    const SaveItem save = LibrarySave({"Game", "Slot 1", "Day 3", "GAME00001"});
    // Counts the host's recorded "refreshPSPStatus" calls, one for each command that finished.
    auto refreshes = [this] {
        return std::count(pf.host.calls.begin(), pf.host.calls.end(), "refreshPSPStatus");
    };
    ASSERT_TRUE(CopySaveToPSP(pf.app, cache, PSPGames, save));
    EXPECT_EQ(refreshes(), 1);
    pf.host.answers = {MsgAnswer::Yes};
    ASSERT_TRUE(DeletePSPSave(pf.app, cache, PSPGames, StickSave("GAME00001")));
    EXPECT_EQ(refreshes(), 2);
}

TEST_F(SaveCommands, AFolderNameThatIsNoPlainNameIsRefused)
{
    SaveItem save = LibrarySave({"Game", "Slot", "1", "GAME00001"});
    const auto before = TreeContent(stick->stick);
    // Each name is a path step, empty, or holds a separator of either kind; each must be refused
    // with its own single message.
    for (const char* name : {"..", ".", "", "../GAME", "a/b", "a\\b"}) {
        pf.host.messages.clear();
        save.Folder = name;
        EXPECT_FALSE(CopySaveToPSP(pf.app, cache, PSPGames, save)) << name;
        ASSERT_EQ(Messages().size(), 1u) << name;
        EXPECT_NE(Messages()[0].find("is not a plain folder name"), std::string::npos);
    }
    // Compared over the whole stick, not just the save-data folder, so a "../GAME" copy landing
    // beside it would also fail the test.
    EXPECT_EQ(TreeContent(stick->stick), before);
}

TEST_F(SaveCommands, ReplacingASaveOnTheStickAsksAndSwapsItWhole)
{
    const SaveItem save = LibrarySave({"Game", "Slot 1", "new", "GAME00001"});
    // The stick's save of that folder, spelt in another case, with a file the new one
    // does not have.
    const fs::path old = stick->saveData / "game00001";
    WriteSave(old, {"Game", "Slot 1", "old", "GAME00001"});
    test::WriteBytes(old / "EXTRA.BIN", test::B("old only"));
    const auto before = TreeContent(stick->stick);

    // One No answer is queued for the replace question, so this copy must stop after asking.
    pf.host.answers = {MsgAnswer::No};
    EXPECT_FALSE(CopySaveToPSP(pf.app, cache, PSPGames, save));
    EXPECT_EQ(TreeContent(stick->stick), before);
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].title, "Replace Save?");
    EXPECT_EQ(pf.host.messages[0].buttons, MsgButtons::YesNo);
    // The question's default is No, so just confirming the box keeps the old save.
    EXPECT_EQ(pf.host.messages[0].defaultAnswer, MsgAnswer::No);
    EXPECT_EQ(pf.host.messages[0].text,
              "This save cannot be copied, as it conflicts with an existing save.\r\n\r\nWould "
              "you like to overwrite the save on your PSP with this one?");

    pf.host.answers = {MsgAnswer::Yes};
    ASSERT_TRUE(CopySaveToPSP(pf.app, cache, PSPGames, save));
    // The trees match, so the old save's EXTRA.BIN is gone: the save is swapped whole, not merged
    // file by file.
    EXPECT_EQ(TreeContent(old), TreeContent(save.Path));
    ExpectNoLeftovers();
    ASSERT_EQ(PSPGames.size(), 1u);
    ASSERT_EQ(PSPGames[0].Saves.size(), 1u);
    EXPECT_EQ(PSPGames[0].Saves[0].Detail, "new");
    // The stick keeps its own spelling of the folder, "game00001", rather than the library's
    // "GAME00001".
    EXPECT_EQ(PSPGames[0].Saves[0].Folder, "game00001");
}

TEST_F(SaveCommands, CopyingAStickSaveTwiceKeepsOneLibraryItem)
{
    WriteSave(stick->saveData / "GAME00001", {"Game", "Slot", "1", "GAME00001"});
    std::string game;
    const SaveItem save = StickSave("GAME00001", &game);

    ASSERT_TRUE(CopySaveToDB(pf.app, LocalGames, save, game));
    ASSERT_EQ(LocalGames.size(), 1u);
    const std::string path = LocalGames[0].Saves[0].Path;
    EXPECT_EQ(TreeContent(path), TreeContent(save.Path));

    // No: nothing is copied. Yes: the save is copied over and stays one item.
    test::WriteBytes(stick->saveData / "GAME00001" / "DATA.BIN", test::B("changed"));
    // Two answers are queued: No for the first copy below, Yes for the second.
    pf.host.answers = {MsgAnswer::No, MsgAnswer::Yes};
    // Cleared, so the second copy has to find the game's name on its own.
    game.clear();
    EXPECT_FALSE(CopySaveToDB(pf.app, LocalGames, save, game));
    // Still the text WriteSave put there for the title "Slot": the No left the library item
    // untouched.
    EXPECT_EQ(test::ReadWholeFile(fs::path(path) / "DATA.BIN"), "save data of Slot");
    EXPECT_EQ(pf.host.messages.back().text,
              "This save already exists in the DB, would you like to overwrite it?");
    EXPECT_EQ(pf.host.messages.back().defaultAnswer, MsgAnswer::No);
    ASSERT_TRUE(CopySaveToDB(pf.app, LocalGames, save, game));
    EXPECT_EQ(game, "Game"); // read from the save's own PARAM.SFO
    EXPECT_EQ(test::ReadWholeFile(fs::path(path) / "DATA.BIN"), "changed");
    ASSERT_EQ(LocalGames.size(), 1u);
    ASSERT_EQ(LocalGames[0].Saves.size(), 1u);
    EXPECT_EQ(LocalGames[0].Saves[0].Path, path);
    // No hidden work folders are left beside the library item after the overwrite.
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(SaveCommands, ASaveThatDoesNotFitIsRefusedBeforeCopying)
{
    const SaveItem save = LibrarySave({"Game", "Slot", "1", "GAME00001"});
    // With the fake volume's reported space shrunk, the copy is refused by the check before any
    // byte is written.
    stick->fake->setSpace(stick->stick, 10, 1024);
    const auto before = TreeContent(stick->stick);
    EXPECT_FALSE(CopySaveToPSP(pf.app, cache, PSPGames, save));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "There is not enough free space on your PSP to copy this save."});
    EXPECT_EQ(TreeContent(stick->stick), before);
}

// A save holding files named as the program's own work files: a copy would take them
// for its markers and leave them out, so it is refused, in both directions, saying why.
TEST_F(SaveCommands, ASaveHoldingTheProgramsReservedNamesIsRefused)
{
    const SaveItem local = LibrarySave({"Game", "Slot", "1", "GAME00001"});
    WriteSave(stick->saveData / "GAME00002", {"Game", "Slot", "2", "GAME00002"});
    // One reserved name sits at the save's top level and one a folder down, so the check must look
    // inside subfolders too.
    for (const std::string& name :
         {std::string(platform::kJournalMarker), "DATA/" + std::string(platform::kPartialMarker)}) {
        test::WriteBytes(fs::path(local.Path) / name, test::B("the game's"));
        test::WriteBytes(stick->saveData / "GAME00002" / name, test::B("the game's"));
        std::string game;
        const SaveItem onStick = StickSave("GAME00002", &game);
        const auto before = TreeContent(stick->stick);
        pf.host.messages.clear();
        EXPECT_FALSE(CopySaveToPSP(pf.app, cache, PSPGames, local)) << name;
        EXPECT_FALSE(CopySaveToDB(pf.app, LocalGames, onStick, game)) << name;
        const std::string why = "This save cannot be copied: its file \"" + name +
                                "\" has a name Korvi keeps for its own work files.";
        // Both directions give the same message, one each, and neither copies anything.
        EXPECT_EQ(Messages(), (std::vector<std::string>{why, why})) << name;
        EXPECT_EQ(TreeContent(stick->stick), before) << name;
        // Both files are removed, so each round tests only its own name.
        fs::remove(fs::path(local.Path) / name);
        fs::remove(stick->saveData / "GAME00002" / name);
    }
}

TEST_F(SaveCommands, DeletingOnEitherSideAsksFirst)
{
    WriteSave(stick->saveData / "GAME00001", {"Game", "Slot", "1", "GAME00001"});
    WriteSave(stick->saveData / "GAME00002", {"Game", "Slot", "2", "GAME00002"});
    const SaveItem onStick = StickSave("GAME00001");
    const SaveItem inLibrary = LibrarySave({"Lib", "Kept", "here", "LIB000001"});

    // One No for each delete command, stick side first.
    pf.host.answers = {MsgAnswer::No, MsgAnswer::No};
    EXPECT_FALSE(DeletePSPSave(pf.app, cache, PSPGames, onStick));
    EXPECT_FALSE(DeleteLocalSave(pf.app, LocalGames, inLibrary));
    EXPECT_TRUE(fs::exists(onStick.Path));
    EXPECT_TRUE(fs::exists(inLibrary.Path));
    ASSERT_EQ(pf.host.messages.size(), 2u);
    EXPECT_EQ(pf.host.messages[0].title, "Confirm Delete");
    EXPECT_EQ(pf.host.messages[0].text,
              "This will permenantly remove this save from your PSP, are you sure?");
    EXPECT_EQ(pf.host.messages[1].text,
              "This will remove the save from your computer, are you sure you wish to do this?");
    // The window asks its own question, the same box.
    pf.host.answers = {MsgAnswer::No};
    // Asked on its own, as the window does before it runs the command; it must show the same box
    // as the command's question.
    EXPECT_FALSE(AskDeletePSPSave(pf.app, onStick));
    ASSERT_EQ(pf.host.messages.size(), 3u);
    EXPECT_EQ(pf.host.messages[2].text, pf.host.messages[0].text);
    EXPECT_EQ(pf.host.messages[2].title, "Confirm Delete");
    for (const test::RecordedMessage& m : pf.host.messages)
        EXPECT_EQ(m.defaultAnswer, MsgAnswer::No) << m.text;

    // One Yes for each deletion below.
    pf.host.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    EXPECT_TRUE(DeletePSPSave(pf.app, cache, PSPGames, onStick));
    EXPECT_FALSE(fs::exists(onStick.Path));
    EXPECT_TRUE(fs::exists(stick->saveData / "GAME00002"));
    ExpectNoLeftovers();
    // The reread after the deletion leaves only the other save of the game.
    EXPECT_EQ(test::SaveListSummary(PSPGames), "Game: GAME00002");
    EXPECT_TRUE(DeleteLocalSave(pf.app, LocalGames, inLibrary));
    EXPECT_FALSE(fs::exists(inLibrary.Path));
    EXPECT_TRUE(IsEmptySaveList(LocalGames));

    // A record pointing outside the save-data folder deletes nothing.
    SaveItem outside = inLibrary;
    // This item's path is in the library, outside the stick's save-data folder; it is written back
    // so there is something that could be deleted.
    WriteSave(outside.Path, {"Lib", "Kept", "here", "LIB000001"});
    pf.host.answers = {MsgAnswer::Yes};
    // The stick's deletion refuses a path outside its save-data folder, even after a Yes.
    EXPECT_FALSE(DeletePSPSave(pf.app, cache, PSPGames, outside));
    EXPECT_TRUE(fs::exists(outside.Path));
}

TEST_F(SaveCommands, StickCommandsAfterThePullSayItIsGone)
{
    WriteSave(stick->saveData / "GAME00001", {"Game", "Slot", "1", "GAME00001"});
    std::string game;
    const SaveItem onStick = StickSave("GAME00001", &game);
    const SaveItem inLibrary = LibrarySave({"Lib", "Kept", "here", "LIB000001"});
    // The stick is pulled after the lists were read, so the items still point at its folders.
    stick->fake->unmount(stick->stick);
    const auto before = TreeContent(pf.dir.path());

    EXPECT_FALSE(CopySaveToDB(pf.app, LocalGames, onStick, game));
    EXPECT_FALSE(DeletePSPSave(pf.app, cache, PSPGames, onStick));
    EXPECT_FALSE(CopySaveToPSP(pf.app, cache, PSPGames, inLibrary));
    // The messages come in the order of the calls, and the copy to the stick says it in other
    // words.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"PSP is not connected", "PSP is not connected",
                                                    "There is no PSP connected"}));
    EXPECT_EQ(TreeContent(pf.dir.path()), before);
}

// A stick that really runs out of space part-way through the copy.
TEST(SaveCommandsFullStick, AFailedCopyLeavesTheOldSaveAsItWas)
{
    // BIG.BIN below is written at 256 * 1024 bytes, more than the 96 * 1024 given to this mount,
    // so the copy runs out part-way.
    testing_platform::TmpfsMount tmpfs("korvi-savesview-full", 96 * 1024);
    if (!tmpfs.mounted())
        GTEST_SKIP() << tmpfs.error();
    test::ProgramFolder pf;
    pf.load();
    // The fake volume claims plenty of space; the tmpfs below it has little.
    test::SaveStick stick(pf.app, pf.dir.path(), {}, tmpfs.path());
    ASSERT_TRUE(stick.connected);
    const fs::path old = stick.saveData / "GAME00001";
    WriteSave(old, {"Game", "Slot", "old", "GAME00001"});
    const auto before = TreeContent(old);

    const fs::path folder = stick.saves / "Game" / "Slot - new";
    WriteSave(folder, {"Game", "Slot", "new", "GAME00001"});
    test::WriteBytes(folder / "BIG.BIN", test::Bytes(256 * 1024, 0x5a));
    AddSaveToDB(pf.app, folder.string());
    std::vector<SaveGame> local, psp;
    LoadLocalSaves(pf.app, local);
    SaveCache cache;
    test::LoadStickSaves(pf.app, cache, psp);
    // Kept, so the test can show a failed copy does not rewrite the cache.
    const std::string cacheBefore = test::ReadWholeFile(fs::path(stick.stick) / kSaveCacheName);

    // Yes to replacing the old save, so the copy really starts.
    pf.host.answers = {MsgAnswer::Yes};
    EXPECT_FALSE(CopySaveToPSP(pf.app, cache, psp, local[0].Saves[0]));
    // Two messages: first the replace question, then the failure.
    ASSERT_EQ(pf.host.messages.size(), 2u);
    // Said in the program's words, not in the driver's.
    EXPECT_EQ(pf.host.messages[1].text,
              "There is not enough free space on your PSP to copy this save.");
    EXPECT_EQ(TreeContent(old), before);
    EXPECT_EQ(test::ReadWholeFile(fs::path(stick.stick) / kSaveCacheName), cacheBefore);
    // Only the old save's folder is left; no work copy remains beside it.
    for (const auto& e : fs::directory_iterator(stick.saveData))
        EXPECT_EQ(e.path().filename(), "GAME00001");
}

// A copy into the library whose file arrives damaged is taken back, the library's old
// save stays, and the user is told.
TEST_F(SaveCommands, ACopyIntoTheLibraryCheckedWhereItLanded)
{
    const fs::path libSave = stick->saves / "Game" / "Slot - old";
    WriteSave(libSave, {"Game", "Slot", "old", "GAME00001"});
    AddSaveToDB(pf.app, libSave.string());
    const auto before = TreeContent(libSave);
    WriteSave(stick->saveData / "GAME00001", {"Game", "Slot", "old", "GAME00001"});
    test::WriteBytes(stick->saveData / "GAME00001" / "DATA.BIN", test::B("newer save data"));
    std::string game;
    const SaveItem save = StickSave("GAME00001", &game);
    // Cuts DATA.BIN to 3 bytes just after it is renamed into a folder that still holds the staged
    // marker, so the copy's check where it landed sees a mismatch.
    platform::SetFaultHook([](std::string_view step, const fs::path& path) {
        // Moved into place: the file arrives cut.
        if (step == "rename" && path.filename() == "DATA.BIN" &&
            fs::exists(path.parent_path() / platform::kStagedMarker))
            fs::resize_file(path, 3);
    });
    pf.host.answers = {MsgAnswer::Yes};
    EXPECT_FALSE(CopySaveToDB(pf.app, LocalGames, save, game));
    // Cleared at once, so no later step or test runs with the fault.
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(TreeContent(libSave), before);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].rfind("The save could not be copied to the DB: the copy does not match "
                                  "its source where it landed",
                                  0),
              0u)
        << Messages()[1];
    // Exactly one entry beside it, the old save, so the damaged copy was taken back and left no
    // work folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(libSave.parent_path()), {}), 1);
}

// On a real FAT stick through FUSE, whose driver loses a renamed folder's content: the
// save replaced on the stick arrives whole, and nothing is left beside it.
TEST(SaveCommandsFatStick, ASaveReplacedOnAFatStickArrivesWhole)
{
    // The pid in the name keeps runs at the same time from using the same stick.
    test::FatStick fat("KSAVETEST-" + std::to_string(::getpid()), 16u << 20);
    if (!fat.mounted())
        GTEST_SKIP() << "no FAT stick through FUSE here: " << fat.error();
    test::ProgramFolder pf;
    pf.load();
    test::SaveStick stick(pf.app, pf.dir.path(), {}, fat.path());
    ASSERT_TRUE(stick.connected);
    const fs::path old = stick.saveData / "GAME00001";
    WriteSave(old, {"Game", "Slot", "old", "GAME00001"});
    const fs::path folder = stick.saves / "Game" / "Slot - new";
    WriteSave(folder, {"Game", "Slot", "new", "GAME00001"});
    // A file of 300 * 1024 bytes, large enough that the copy is more than a few small files.
    test::WriteBytes(folder / "BIG.BIN", test::Bytes(300 * 1024, 0x5a));
    AddSaveToDB(pf.app, folder.string());
    std::vector<SaveGame> local, psp;
    LoadLocalSaves(pf.app, local);
    SaveCache cache;
    test::LoadStickSaves(pf.app, cache, psp);

    pf.host.answers = {MsgAnswer::Yes};
    ASSERT_TRUE(CopySaveToPSP(pf.app, cache, psp, local[0].Saves[0]));
    EXPECT_EQ(TreeContent(old), TreeContent(folder));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(stick.saveData))
        names.push_back(e.path().filename().string());
    // Nothing but the replaced save is left in the save-data folder after the swap.
    EXPECT_EQ(names, std::vector<std::string>{"GAME00001"});

    // Read back from the medium itself.
    fat.unmount();
    // Mounted again, so the compare below reads what reached the medium rather than what the
    // driver held.
    ASSERT_TRUE(fat.mount());
    EXPECT_EQ(TreeContent(old), TreeContent(folder));
}

} // namespace
} // namespace korvi
