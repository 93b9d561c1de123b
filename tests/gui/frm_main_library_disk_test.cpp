// The library on a disk that stops answering (a USB or network disk): its folder is a
// FAT image mounted through FUSE in the test's own folder, whose daemon is then stopped,
// so that every look at it waits in the kernel. The window's thread keeps turning (a
// 50 ms timer on it never pauses as long as a wait on the disk), and what needs the disk
// follows once it answers again. (A video's thumbnail on such a disk: frm_thumb_test.)

#include "frm_main_fixture.h"
#include "gui_test_util.h"

#include "controls/browse_folder.h"
#include "controls/file_dialog.h"
#include "saves/view/save_list_panel.h"
#include "saves/view/save_manager.h"
#include "saves/view/save_pictures.h"
#include "support/fat_stick.h"
#include "support/temp_dir.h"
#include "ui/dialogs/frm_add_hb.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <functional>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;

// The longest pause between the ticks of a 50 ms timer on the window's thread.
class TickGaps {
public:
    TickGaps()
    {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        timer_.start(50);
    }
    qint64 longest() const { return std::max(longest_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

class LibraryDisk : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        disk_ = std::make_unique<test::FatStick>("KVLIBDISK", 8u * 1024 * 1024, pf_.dir.path());
        if (!disk_->mounted())
            GTEST_SKIP() << disk_->error();
        library_ = disk_->path();
    }
    void TearDown() override
    {
        if (disk_)
            disk_->thaw();
        EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 15000));
        MainWindowTest::TearDown();
    }

    // The shipped database with the library folder on the disk.
    void LibraryOnTheDisk()
    {
        std::string db = test::ShippedDatabase();
        const std::string empty = "<sdefaultdbpath></sdefaultdbpath>";
        db.replace(db.find(empty), empty.size(),
                   "<sdefaultdbpath>" + library_.string() + "</sdefaultdbpath>");
        pf_.dir.write("db.xml", db);
    }
    bool Idle() { return pf_.app.jobs.activeCount() == 0; }

    std::unique_ptr<test::FatStick> disk_;
    fs::path library_;
};

// The start with leftovers of an interrupted archive import in the library: the window
// shows while the disk is stopped, and the leftovers go once it answers.
TEST_F(LibraryDisk, TheWindowShowsWhileTheLibraryDiskIsStopped)
{
    const fs::path leftover = library_ / "TEMPUNZIP" / "import-abc123";
    fs::create_directories(leftover);
    std::ofstream(leftover / "one.mp3") << "half an import";
    LibraryOnTheDisk();

    ASSERT_TRUE(disk_->freeze(guitest::kFrozenFor));
    TickGaps gaps;
    QElapsedTimer took;
    took.start();
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_LT(took.elapsed(), guitest::kHeldMs);
    EXPECT_TRUE(w->isVisible());
    QTest::qWait(500);
    EXPECT_LT(gaps.longest(), guitest::kHeldMs);
    EXPECT_FALSE(Idle()); // the clean-up still waits on the disk

    disk_->thaw();
    EXPECT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 15000));
    EXPECT_FALSE(fs::exists(library_ / "TEMPUNZIP"));
    EXPECT_NE(Log().find("Removed 1 unfinished archive import(s)"), std::string::npos);
}

// A library save's row expanded ("+") while its folder's disk is stopped: the rows show
// at once with placeholders, and the save's icon once the disk answers.
TEST_F(LibraryDisk, ExpandingALibrarySaveOnAStoppedDiskHoldsUpNoWindow)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    pf_.app.options.gDefaultDBPath = library_.string();
    const fs::path folder = library_ / "Saves" / "Lib Game" / "Slot";
    AddLibrarySave(folder);
    QImage icon(144, 80, QImage::Format_RGB32);
    icon.fill(Qt::green);
    ASSERT_TRUE(icon.save(QString::fromStdString((folder / "icon0.png").string()), "PNG"));
    w->trvCat_NodeClick(w->nodSaves);
    SaveManager* m = w->svmSaves();
    ASSERT_TRUE(QTest::qWaitFor([m] { return !IsEmptySaveList(m->localGames()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 10000));
    SaveListPanel* panel = m->picLocal();
    ASSERT_EQ(panel->rowCount(), 1);

    ASSERT_TRUE(disk_->freeze(guitest::kFrozenFor));
    TickGaps gaps;
    m->ToggleGameExpand(0, true);
    ASSERT_EQ(panel->rowCount(), 2);
    QTest::qWait(500);
    EXPECT_LT(gaps.longest(), guitest::kHeldMs);
    EXPECT_TRUE(panel->pictures().pending());
    disk_->thaw();
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->pictures().pending(); }, 15000));
    const QPixmap shown = panel->pictures().picture(panel->row(1).iconPath);
    ASSERT_FALSE(shown.isNull()); // found whatever the case of its name
    EXPECT_EQ(shown.toImage().pixelColor(1, 1), QColor(Qt::green));
}

// The file pickers while the disk is stopped: none waits on it on the window's thread.
// Each one's dialog opens (in a folder that answers) and is cancelled.
TEST_F(LibraryDisk, PickersOpenWhileTheirFolderIsStopped)
{
    // A short time limit for the look at a start folder: the disk is the only volume here.
    pf_.app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(2));
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    pf_.app.options.gDefaultDBPath = library_.string();
    const fs::path music = library_ / "music";
    fs::create_directories(music);
    const fs::path song = music / "song.mp3";
    std::ofstream(song) << "not much of a song";
    // A file chosen there: the next picker without a start folder opens there.
    auto typed = guitest::WhenModalAppears([&song](QWidget* modal) {
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(song.string()));
        static_cast<QDialog*>(modal)->accept();
    });
    ASSERT_EQ(VBGetOpenFileName(OpenFileRequest{}).size(), 1);
    ASSERT_TRUE(*typed);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Idle(); }, 10000));

    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Add File(s)", [w] { w->menuAction(QStringLiteral("mnuAddFile"))->trigger(); }},
        {"Add Demo/Download", [w] { w->menuAction(QStringLiteral("mnuAddDemo"))->trigger(); }},
        {"Add Homebrew > Browse...",
         [w] {
             w->menuAction(QStringLiteral("mnuAddHomebrew"))->trigger();
             w->addHBWindow()->findChild<QPushButton*>(QStringLiteral("cmdPathBrowse"))->click();
         }},
    };
    ASSERT_TRUE(disk_->freeze(std::chrono::seconds(40)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shownIn;
        auto ran = guitest::WhenModalAppears(
            [&shownIn](QWidget* modal) {
                if (auto* dlg = qobject_cast<QFileDialog*>(modal))
                    shownIn = dlg->directory().absolutePath();
                static_cast<QDialog*>(modal)->reject();
            },
            20000);
        TickGaps gaps;
        c.open();
        EXPECT_TRUE(*ran);
        EXPECT_LT(gaps.longest(), guitest::kHeldMs);
        EXPECT_FALSE(shownIn.isEmpty());
        EXPECT_FALSE(shownIn.startsWith(QString::fromStdString(library_.string())));
    }
    disk_->thaw();
    if (w->addHBWindow())
        w->addHBWindow()->close();
}

// Files picked in the open-file dialog from a folder whose disk then stops: the dialog's
// check that they exist runs as a job, and the dialog closes with them once it is done.
TEST_F(LibraryDisk, TheCheckOfPickedFilesWaitsOnTheDiskOffTheWindowsThread)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const fs::path folder = library_ / "picked";
    fs::create_directories(folder);
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(folder / ("song" + std::to_string(i) + ".mp3")) << "song";

    OpenFileRequest req;
    req.owner = w;
    req.filter = BuildAddFilesFilter({"jpg"}, {"mp3"}, {"mp4"});
    req.multiSelect = true;
    req.initDir = QString::fromStdString(folder.string());
    auto dlg = CreateOpenFileDialog(req);
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    ASSERT_EQ(QDir(dlg->directory()).canonicalPath(),
              QDir(QString::fromStdString(folder.string())).canonicalPath());
    auto* view = dlg->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [view] { return view->model()->rowCount(view->rootIndex()) == kFiles; }, 10000));
    view->selectAll();
    ASSERT_EQ(dlg->selectedFiles().size(), kFiles);

    ASSERT_TRUE(disk_->freeze(guitest::kFrozenFor));
    TickGaps gaps;
    static_cast<QDialog*>(dlg.get())->accept(); // through the public slot
    QTest::qWait(500);
    EXPECT_LT(gaps.longest(), guitest::kHeldMs);
    EXPECT_TRUE(dlg->isVisible()); // the check waits on the disk
    disk_->thaw();
    EXPECT_TRUE(QTest::qWaitFor([&dlg] { return !dlg->isVisible(); }, 15000));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->selectedFiles().size(), kFiles);
}

} // namespace
} // namespace korvi
