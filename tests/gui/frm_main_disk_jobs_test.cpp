// Folder scans and archive imports run off the window's thread: while the stick they
// read stops answering, the window keeps handling its events, and when it answers
// again the work completes.

#include "frm_main_fixture.h"
#include "gui_test_util.h"

#include "controls/file_dialog.h"
#include "core/library/adding.h"
#include "saves/library_saves.h"
#include "saves/save_folders.h"
#include "saves/view/save_manager.h"
#include "support/archive_builders.h"
#include "support/fat_stick.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>

#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;
using guitest::TickGaps;

class DiskJobs : public MainWindowTest {
protected:
    void WatchFolderLibrary(const fs::path& folder)
    {
        std::string db = test::ShippedDatabase();
        const std::string watch = "<watch>";
        db.replace(db.find(watch), watch.size(),
                   watch + "<folder><path>" + folder.string() +
                       "</path><music>1</music><photo>1</photo><video>1</video></folder>");
        pf_.dir.write("db.xml", db);
    }
    std::size_t Music()
    {
        return pf_.app.gDBDoc.GetDBItemsByType(TypeCode(ItemType::Music)).size();
    }
    // The window with a save in the library and the saves view on show; every question
    // answered Yes.
    frmMain* StartWithALibrarySave()
    {
        frmMain* w = Start();
        if (!w)
            return nullptr;
        AnswerYes();
        const fs::path library = pf_.dir.path() / "library";
        pf_.app.options.gDefaultDBPath = library.string();
        AddLibrarySave(library / "Saves" / "Lib Game" / "Slot");
        w->trvCat_NodeClick(w->nodSaves);
        return w;
    }
    // The stick's save in `folder` as the saves view lists it.
    static std::optional<SaveItem> StickSave(const SaveManager* m, const std::string& folder)
    {
        for (const auto& game : m->pspGames())
            for (const auto& save : game.Saves)
                if (save.Folder == folder)
                    return save;
        return std::nullopt;
    }

    test::TempDir outside;
};

TEST_F(DiskJobs, AStickThatStopsAnsweringHoldsUpNoWindow)
{
    // The files live on a FAT stick whose driver is then stopped: every access to it
    // waits in the kernel, as on a stick that stopped answering.
    test::FatStick stick("KVDISKJOBS", 8u * 1024 * 1024, outside.path());
    if (!stick.mounted())
        GTEST_SKIP() << stick.error();
    const fs::path watched = fs::path(stick.path()) / "watched";
    fs::create_directories(watched);
    std::ofstream(watched / "song.mp3") << "not much of a song";
    const fs::path zip = fs::path(stick.path()) / "Album.zip";
    test::WriteZip(zip, {{"one.mp3", "1"}, {"two.mp3", "2"}});
    WatchFolderLibrary(watched);

    struct Case {
        const char* name;
        std::function<void(frmMain*)> command; // starts the work
        std::size_t music;                     // songs in the library at the end
    };
    const Case cases[] = {
        {"Scan for Media over a hung watch folder",
         [](frmMain* w) { w->menuAction(QStringLiteral("mnuBackScan"))->trigger(); }, 1},
        {"Add Zip File from a hung mount",
         [&zip](frmMain* w) {
             ScopedOpenFileAnswers pick({{QString::fromStdString(zip.string())}});
             w->menuAction(QStringLiteral("mnuAddZipFile"))->trigger();
         },
         3},
    };
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(stick.freeze());
        TickGaps gaps;
        QElapsedTimer took;
        took.start();
        c.command(w);
        EXPECT_LT(took.elapsed(), guitest::kHeldMs); // the command returned while the stick hangs
        EXPECT_TRUE(w->ScanRunning());
        QTest::qWait(600);
        EXPECT_TRUE(w->ScanRunning()); // still waiting on the stick
        EXPECT_FALSE(w->menuAction(QStringLiteral("mnuBackScan"))->isEnabled());
        EXPECT_LT(gaps.longest(), guitest::kHeldMs);
        stick.thaw();
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->ScanRunning(); }, 10000));
        EXPECT_EQ(Music(), c.music);
        EXPECT_TRUE(w->menuAction(QStringLiteral("mnuBackScan"))->isEnabled());
    }
    EXPECT_TRUE(messages_.empty());
}

// A stick whose save folder has stopped answering is connected (the folder is a FAT
// image whose driver is stopped, so every read of it waits in the kernel; the rest of the
// stick answers). The window stays live while the connection reads the saves, and the
// save shows once the folder answers again.
TEST_F(DiskJobs, ConnectingAStickThatHoldsSavesHoldsUpNoWindow)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->trvCat_NodeClick(w->nodSaves);
    const std::string mount = PlugIn();
    test::FatStick saves("SAVEDATA", 8u * 1024 * 1024, fs::path(mount) / "PSP");
    if (!saves.mounted())
        GTEST_SKIP() << saves.error();
    test::WriteSave(fs::path(saves.path()) / "STICK0001", {"Stick Game", "Slot", "2", "STICK0001"});
    const auto stickSaveShown = [w] {
        for (const auto& game : w->svmSaves()->pspGames())
            for (const auto& save : game.Saves)
                if (save.Folder == "STICK0001")
                    return true;
        return false;
    };

    ASSERT_TRUE(saves.freeze(guitest::kFrozenFor));
    TickGaps gaps;
    w->tmrPSP_Timer();
    QTest::qWait(1000);
    EXPECT_LT(gaps.longest(), guitest::kHeldMs);
    EXPECT_FALSE(stickSaveShown()); // the connection still waits on the folder
    saves.thaw();
    EXPECT_TRUE(QTest::qWaitFor(stickSaveShown, 15000));
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 15000));
}

// A save command on a stick whose save folder stops answering between the command's
// work and its end: the copy or the deletion has run on its worker, and the folder then
// hangs before the window takes the result. Taking it (the stick's save list, its cache)
// must not touch the stick; the list shows the change once the folder answers again.
TEST_F(DiskJobs, SaveCommandsEndWithoutTouchingTheStick)
{
    frmMain* w = StartWithALibrarySave();
    ASSERT_NE(w, nullptr);
    const std::string mount = PlugIn();
    test::FatStick saves("SAVEDATA", 8u * 1024 * 1024, fs::path(mount) / "PSP");
    if (!saves.mounted())
        GTEST_SKIP() << saves.error();
    test::WriteSave(fs::path(saves.path()) / "STICK0001", {"Stick Game", "Slot", "2", "STICK0001"});
    SaveManager* m = w->svmSaves();
    const auto onStick = [m](const std::string& folder) {
        return StickSave(m, folder).has_value();
    };
    ASSERT_TRUE(Poll(w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onStick("STICK0001"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));

    struct Case {
        const char* name;
        std::function<void()> command;
        int applies; // the applies that start the command's further jobs
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Send To PSP", [m] { m->CopySaveToPSP(m->localGames()[0].Saves[0]); }, 1,
         [&] { return onStick("LIB000001"); }},
        {"Delete on the stick",
         [m] {
             if (const std::optional<SaveItem> save = StickSave(m, "STICK0001"))
                 m->DeletePSPSave(*save);
         },
         0, [&] { return !onStick("STICK0001"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The command's work runs with the event loop held, so that its result waits.
        const auto workersEnd = [this] {
            for (int i = 0; i < 2000 && pf_.app.jobs.workerCount() > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return pf_.app.jobs.workerCount() == 0;
        };
        c.command();
        for (int i = 0; i < c.applies; ++i) {
            ASSERT_TRUE(workersEnd());
            pf_.app.jobs.runPosted();
        }
        ASSERT_TRUE(workersEnd());
        ASSERT_FALSE(c.done()); // not taken in yet

        ASSERT_TRUE(saves.freeze(guitest::kFrozenFor));
        TickGaps gaps;
        QTest::qWait(1000);
        EXPECT_LT(gaps.longest(), guitest::kHeldMs);
        EXPECT_TRUE(c.done());
        saves.thaw();
        EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 15000));
        EXPECT_TRUE(c.done());
    }
}

// A save command whose own look at the stick hangs (its save folder stopped answering),
// with no other work queued before it: the status line says that it waits for the stick,
// and stops saying so once the command has ended.
TEST_F(DiskJobs, ASaveCommandWaitingOnTheStickItselfSaysSo)
{
    frmMain* w = StartWithALibrarySave();
    ASSERT_NE(w, nullptr);
    const std::string mount = PlugIn();
    test::FatStick saves("SAVEDATA", 8u * 1024 * 1024, fs::path(mount) / "PSP");
    if (!saves.mounted())
        GTEST_SKIP() << saves.error();
    test::WriteSave(fs::path(saves.path()) / "STICK0001", {"Stick Game", "Slot", "2", "STICK0001"});
    test::WriteSave(fs::path(saves.path()) / "STICK0002", {"Stick Game", "Two", "2", "STICK0002"});
    SaveManager* m = w->svmSaves();
    ASSERT_TRUE(Poll(w));
    ASSERT_TRUE(QTest::qWaitFor([m] { return StickSave(m, "STICK0002").has_value(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    const QString connected = w->labPSPStatus()->text();
    const QString waiting = connected + " - waiting for the PSP...";

    struct Case {
        const char* name;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"Send To PSP", [m] { m->CopySaveToPSP(m->localGames()[0].Saves[0]); }},
        {"Send To DB", [m] { m->CopySaveToDB(*StickSave(m, "STICK0001"), "Stick Game"); }},
        {"Delete on the stick", [m] { m->DeletePSPSave(*StickSave(m, "STICK0002")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(saves.freeze(guitest::kFrozenFor));
        c.command();
        EXPECT_TRUE(m->busy());
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->labPSPStatus()->text() == waiting; }, 10000));
        saves.thaw();
        EXPECT_TRUE(QTest::qWaitFor([m] { return !m->busy(); }, 15000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 15000));
        EXPECT_EQ(w->labPSPStatus()->text(), connected);
    }
    EXPECT_FALSE(StickSave(m, "STICK0002")); // the deletion was done
}

// "Delete Item from DB" of a library save whose folder is on a disk that stopped
// answering: the window stays live and the save stays listed until the folder is gone.
TEST_F(DiskJobs, DeletingALibrarySaveOnAHungDiskHoldsUpNoWindow)
{
    test::FatStick disk("KVLIBRARY", 8u * 1024 * 1024, pf_.dir.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.error();
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    pf_.app.options.gDefaultDBPath = disk.path();
    const fs::path folder = fs::path(disk.path()) / "Saves" / "Lib Game" / "Slot";
    AddLibrarySave(folder);
    AnswerYes();
    w->trvCat_NodeClick(w->nodSaves);
    SaveManager* m = w->svmSaves();
    ASSERT_EQ(m->localGames().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));

    ASSERT_TRUE(disk.freeze(guitest::kFrozenFor));
    TickGaps gaps;
    m->DeleteLocalSave(m->localGames()[0].Saves[0]);
    QTest::qWait(1000);
    EXPECT_LT(gaps.longest(), guitest::kHeldMs);
    EXPECT_TRUE(m->busy()); // still waiting on the disk
    EXPECT_FALSE(m->mnuSendToPSP()->isEnabled());
    disk.thaw();
    EXPECT_TRUE(QTest::qWaitFor([m] { return !m->busy(); }, 15000));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(IsEmptySaveList(m->localGames()));
    EXPECT_FALSE(pf_.app.gDBDoc.saves().child("game"));
}

// "Delete File from Computer" of a library item whose file is on a disk that stopped
// answering: the item leaves the library at once, the window stays live, and the file
// goes once the disk answers again.
TEST_F(DiskJobs, DeletingAFileOnAHungDiskHoldsUpNoWindow)
{
    test::FatStick disk("KVMEDIA", 8u * 1024 * 1024, pf_.dir.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.error();
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const fs::path song = fs::path(disk.path()) / "song.mp3";
    std::ofstream(song) << "not much of a song";
    const std::string id = AddFileToDB(pf_.app, song.string());
    ASSERT_FALSE(id.empty());
    AnswerYes();
    w->trvCat_NodeClick(w->trvCat()->nodeByKey(QStringLiteral("musicall")));
    ASSERT_EQ(w->grdItems()->model()->rowCount(), 1);
    w->grdItems()->selectionModel()->select(w->grdItems()->model()->index(0, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));

    ASSERT_TRUE(disk.freeze(guitest::kFrozenFor));
    TickGaps gaps;
    w->menuAction(QStringLiteral("mnuRemoveComp"))->trigger();
    QTest::qWait(1000);
    EXPECT_LT(gaps.longest(), guitest::kHeldMs);
    EXPECT_FALSE(pf_.app.gDBDoc.GetDBItemNode(id));
    EXPECT_EQ(w->grdItems()->model()->rowCount(), 0);
    disk.thaw();
    EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 15000));
    EXPECT_FALSE(fs::exists(song));
    EXPECT_EQ(messages_.size(), 1u); // the question only
}

// Add Files of a file on a disk that stopped answering, and the library's Saves node
// with its saves folder there: the command returns while the disk is still stopped (its
// watchdog would let it go only after twenty seconds), the window's thread turns, and
// the work is taken in once the disk answers again.
TEST_F(DiskJobs, LibraryCommandsOnAStoppedDiskHoldUpNoWindow)
{
    test::FatStick disk("KVADDING", 8u * 1024 * 1024, pf_.dir.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.error();
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    pf_.app.options.gDefaultDBPath = disk.path();
    const fs::path song = fs::path(disk.path()) / "song.mp3";
    std::ofstream(song) << "not much of a song";
    test::WriteSave(fs::path(disk.path()) / "Saves" / "Disk Game" / "Slot",
                    {"Disk Game", "Slot", "2", "DISK0001"});
    SaveManager* m = w->svmSaves();

    struct Case {
        const char* name;
        std::function<void()> command;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Add Files",
         [&] {
             ScopedOpenFileAnswers pick({{QString::fromStdString(song.string())}});
             w->menuAction(QStringLiteral("mnuAddFile"))->trigger();
         },
         [this] { return Music() == 1; }},
        {"The Saves node", [w] { w->trvCat_NodeClick(w->nodSaves); },
         [m] { return !IsEmptySaveList(m->localGames()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(disk.freeze(std::chrono::seconds(20)));
        c.command();
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        EXPECT_TRUE(QTest::qWaitFor([&turned] { return turned; }, 5000));
        EXPECT_FALSE(c.done()) << "the command waited for the disk";
        disk.thaw();
        EXPECT_TRUE(QTest::qWaitFor(c.done, 15000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 15000));
    }
    EXPECT_TRUE(messages_.empty());
}

// A measured run rather than a check (the figure depends on the machine): a scan of
// 20,000 new files, and the longest pause of the window's thread meanwhile. Run it with
// --gtest_also_run_disabled_tests.
TEST_F(DiskJobs, DISABLED_TwentyThousandFileScanKeepsTheWindowLive)
{
    const fs::path watched = outside.path() / "many";
    for (int d = 0; d < 100; ++d) {
        const fs::path dir = watched / ("album" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < 200; ++f)
            std::ofstream(dir / ("track" + std::to_string(f) + ".mp3")) << "data";
    }
    WatchFolderLibrary(watched);
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    TickGaps gaps;
    QElapsedTimer took;
    took.start();
    w->menuAction(QStringLiteral("mnuBackScan"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->ScanRunning(); }, 600000));
    EXPECT_EQ(Music(), 20000u);
    std::printf("20,000 files: scan %lld ms, longest pause of the window's thread %lld ms\n",
                static_cast<long long>(took.elapsed()), static_cast<long long>(gaps.longest()));
    EXPECT_LT(gaps.longest(), guitest::kHeldMs);
}

} // namespace
} // namespace korvi
