// The library on a disk that stops answering (a USB or network disk): its folder is a
// FAT image mounted through FUSE in the test's own folder, whose daemon is then stopped,
// so that every look at it waits in the kernel. The window's thread keeps turning (a
// 50 ms timer on it never pauses as long as a wait on the disk), and what needs the disk
// follows once it answers again. (A video's thumbnail on such a disk: frm_thumb_test.)

#include "frm_main_fixture.h"
#include "gui_test_util.h"

#include "controls/file_dialog.h"
#include "saves/view/save_list_panel.h"
#include "saves/view/save_manager.h"
#include "saves/view/save_pictures.h"
#include "support/fat_stick.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QListView>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;
using guitest::TickGaps;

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
    // Past what the kernel keeps of its last look at the files (a second).
    QTest::qWait(1500);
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
