// The window stays live while a command works on a stick that stopped answering: a
// 50 ms timer on the window's thread keeps firing, with no gap that only a wait on the
// stick makes (guitest::kHeldMs), from the command's start until a second after. Each row prepares
// with the stick answering, hangs it, then runs its command; once the stick answers again
// everything ends. (The fake stick hangs where its space is read, as statvfs hangs on a stopped
// FUSE daemon; the volumes' time limit is the fixture's ten seconds.)

#include "core/library/jobs.h"
#include "frm_main_fixture.h"
#include "gui_test_util.h"
#include "saves/library_saves.h"
#include "saves/save_folders.h"
#include "saves/view/frm_copy_save.h"
#include "saves/view/save_manager.h"
#include "ui/main_window/send_to_psp.h"
#include "ui/views/item_list_model.h"

#include <QAction>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>

#include <algorithm>
#include <functional>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;

// The longest time between two ticks of a 50 ms timer while it runs.
class TickGaps {
public:
    TickGaps()
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { worst_ = std::max(worst_, clock_.restart()); });
    }
    void start()
    {
        clock_.start();
        timer_.start();
    }
    qint64 stop()
    {
        timer_.stop();
        return std::max(worst_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

// The main window with a stick connected, and a library that holds a song and a save.
class StickWindow : public MainWindowTest {
public:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        AnswerYes();
    }
    void TearDown() override
    {
        if (!mount.empty())
            volumes_->setHung(mount, false);
        EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 30000));
        MainWindowTest::TearDown();
    }

    // The main window with a stick connected that holds a music file, a video and a
    // save, and a library with a song and a save.
    void Prepare()
    {
        w = Start();
        ASSERT_NE(w, nullptr);
        const fs::path library = pf_.dir.path() / "library";
        pf_.app.options.gDefaultDBPath = library.string();
        mount = PlugIn();
        fs::create_directories(fs::path(mount) / "PSP" / "MUSIC");
        std::ofstream(fs::path(mount) / "PSP" / "MUSIC" / "Song.mp3") << "music";
        test::WriteSave(fs::path(mount) / "PSP" / "SAVEDATA" / "STICK0001",
                        {"Stick Game", "Slot", "2", "STICK0001"});
        const fs::path librarySave = library / "Saves" / "Lib Game" / "Slot";
        AddLibrarySave(librarySave);
        const fs::path song = pf_.dir.write("media/one.mp3", std::string(4096, 'm'));
        pugi::xml_node n = pf_.app.gDBDoc.AppendDBItem();
        pf_.app.gDBDoc.SetNodeElement(n, "id", "mu_1");
        pf_.app.gDBDoc.SetNodeElement(n, "format", "mp3");
        pf_.app.gDBDoc.SetNodeElement(n, "name", "One");
        pf_.app.gDBDoc.SetNodeElement(n, "artist", "A");
        pf_.app.gDBDoc.SetNodeElement(n, "path", song.string());
        ASSERT_TRUE(Poll(w));
        ASSERT_TRUE(pf_.app.device.gPSPConnected);
        w->trvCat_NodeClick(w->nodSaves);
        ASSERT_FALSE(w->svmSaves()->localGames().empty());
        ASSERT_FALSE(w->svmSaves()->pspGames().empty());
    }

    AppState& app() { return pf_.app; }
    SaveItem LibrarySave() const { return w->svmSaves()->localGames()[0].Saves[0]; }
    SaveItem StickSave() const { return w->svmSaves()->pspGames()[0].Saves[0]; }

    // Shows the stick's music folder with its file selected.
    void ShowStickMusic()
    {
        QSignalSpy filled(w, &frmMain::pspListFilled);
        w->trvPSPCat_NodeClick(w->nodPSPMusic);
        ASSERT_TRUE(filled.wait(10000));
        ASSERT_GE(w->grdItems()->model()->rowCount(), 1);
        w->grdItems()->selectionModel()->select(w->grdItems()->model()->index(0, 0),
                                                QItemSelectionModel::Select |
                                                    QItemSelectionModel::Rows);
    }

    // A job of the stick's queue that waits on the hung stick until it answers again.
    void HoldStickQueue()
    {
        volumes_->setHung(mount, true);
        app().jobs.submit(JobRunner::StickQueue(mount),
                          [volumes = volumes_, m = mount](JobContext&) {
                              platform::Volume v;
                              v.mountPoint = m;
                              volumes->readSpace(v);
                          });
        ASSERT_TRUE(QTest::qWaitFor([this] { return volumes_->waitingReads() > 0; }, 10000));
    }

    frmMain* w = nullptr;
    std::string mount;
};

class Responsive;

struct Row {
    const char* id;                          // the test's name
    std::function<void(Responsive&)> before; // while the stick answers
    std::function<void(Responsive&)> command;
};

class Responsive : public StickWindow, public ::testing::WithParamInterface<Row> {};

TEST_P(Responsive, TheWindowStaysLive)
{
    const Row& row = GetParam();
    Prepare();
    if (row.before)
        row.before(*this);
    volumes_->setHung(mount, true);
    TickGaps gaps;
    gaps.start();
    row.command(*this);
    QTest::qWait(1000);
    EXPECT_LT(gaps.stop(), guitest::kHeldMs);

    // The stick answers again: every job of the row ends.
    volumes_->setHung(mount, false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 30000));
}

const Row kRows[] = {
    {"DeviceTreeFolderClick", nullptr,
     [](Responsive& t) { t.w->trvPSPCat_NodeClick(t.w->nodPSPMusic); }},
    {"DeleteFromPSP", [](Responsive& t) { t.ShowStickMusic(); },
     [](Responsive& t) { t.w->mnuPSPDel_Click(); }},
    {"SendToPSP", nullptr, [](Responsive& t) { SendToPSP(t.app(), {"mu_1"}); }},
    // The free space is checked and the capacity bar redrawn: from what was last read.
    {"AddToTransferList", nullptr, [](Responsive& t) { t.w->AddToTransferList("mu_1"); }},
    {"SaveSendToPSP", nullptr,
     [](Responsive& t) { t.w->svmSaves()->CopySaveToPSP(t.LibrarySave()); }},
    {"SaveSendToDB", nullptr,
     [](Responsive& t) {
         t.w->svmSaves()->CopySaveToDB(t.StickSave(), t.w->svmSaves()->pspGames()[0].Name);
     }},
    {"SaveDeleteOnTheStick", nullptr,
     [](Responsive& t) { t.w->svmSaves()->DeletePSPSave(t.StickSave()); }},
    {"SaveDeleteInTheLibrary", nullptr,
     [](Responsive& t) { t.w->svmSaves()->DeleteLocalSave(t.LibrarySave()); }},
};

INSTANTIATE_TEST_SUITE_P(Commands, Responsive, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) {
                             return std::string(i.param.id);
                         });

// Save commands queued behind a job that holds the stick (it waits on the stick, which
// stopped answering).
using HeldStick = StickWindow;

// The status line says that the command waits for the stick, and stops saying so once
// the command has had its turn.
TEST_F(HeldStick, AQueuedSaveCommandSaysItWaitsForTheStick)
{
    Prepare();
    const QString connected = w->labPSPStatus()->text();
    HoldStickQueue();
    w->svmSaves()->CopySaveToPSP(LibrarySave());
    EXPECT_TRUE(QTest::qWaitFor(
        [this, &connected] {
            return w->labPSPStatus()->text() == connected + " - waiting for the PSP...";
        },
        10000));
    volumes_->setHung(mount, false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return app().jobs.activeCount() == 0; }, 30000));
    EXPECT_FALSE(w->svmSaves()->busy());
    EXPECT_EQ(w->labPSPStatus()->text(), connected);
}

// A stick save dropped on the library while the stick's queue is held, and the copy
// cancelled before its check had its turn (as the copy window's close asks): the
// command ends, and the save window takes commands again.
TEST_F(HeldStick, ClosingTheCopyWindowOfAQueuedCopyEndsIt)
{
    Prepare();
    SaveManager* m = w->svmSaves();
    HoldStickQueue();
    m->DropSave(0, 1, StickSave().Path);
    ASSERT_TRUE(m->busy());
    emit m->copyWindow()->cancelRequested();
    volumes_->setHung(mount, false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return app().jobs.activeCount() == 0; }, 30000));
    EXPECT_FALSE(m->busy());
    EXPECT_TRUE(m->mnuSendToDB()->isEnabled());
    EXPECT_FALSE(m->copyWindow()->isVisible());
    EXPECT_EQ(m->localGames().size(), 1u); // nothing was copied
}

} // namespace
} // namespace korvi
