// Closing the program while a save is being copied to a stick that stopped answering:
// the close saves db.xml, gives the running jobs a few seconds at most while the windows
// keep painting, and ends.

#include "core/library/jobs.h"
#include "frm_main_fixture.h"
#include "gui_test_util.h"
#include "saves/library_saves.h"
#include "saves/save_folders.h"
#include "saves/view/save_manager.h"

#include "support/fat_stick.h"
#include "ui/dialogs/frm_end.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;

class ClosingWithAHungStick : public MainWindowTest {};

TEST_F(ClosingWithAHungStick, EndsInTimeWithTheDatabaseSaved)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const fs::path library = pf_.dir.path() / "library";
    pf_.app.options.gDefaultDBPath = library.string();
    const fs::path save = library / "Saves" / "Lib Game" / "Slot";
    AddLibrarySave(save);
    const std::string mount = PlugIn();
    ASSERT_TRUE(Poll(w));
    ASSERT_TRUE(pf_.app.device.gPSPConnected);
    w->trvCat_NodeClick(w->nodSaves);
    ASSERT_FALSE(w->svmSaves()->localGames().empty());

    // The stick stops answering while its queue is at work: a look at it on the stick's
    // queue never returns, as a write would not on a dead stick.
    volumes_->setHung(mount, true);
    pf_.app.jobs.submit(JobRunner::StickQueue(mount), [volumes = volumes_, mount](JobContext&) {
        platform::Volume v;
        v.mountPoint = mount;
        volumes->readSpace(v);
    });
    ASSERT_TRUE(QTest::qWaitFor([this] { return volumes_->waitingReads() > 0; }, 10000));
    w->svmSaves()->CopySaveToPSP(w->svmSaves()->localGames()[0].Saves[0]);
    ASSERT_TRUE(w->svmSaves()->busy());

    // A change the close must save.
    pugi::xml_node n = pf_.app.gDBDoc.AppendDBItem();
    pf_.app.gDBDoc.SetNodeElement(n, "id", "mu_closing");

    // File > Exit. The click returns at once: the library is saved and "Saving DB..."
    // shows while the jobs get their few seconds, and the window's thread keeps turning
    // (painting) meanwhile.
    w->menuAction(QStringLiteral("mnuExit"))->trigger();
    EXPECT_EQ(quits_, 0) << "the click waited for the stick";
    EXPECT_NE(SavedDB().find("mu_closing"), std::string::npos);
    QPointer<frmEnd> saving = host_.windows().endIfLoaded();
    ASSERT_FALSE(saving.isNull());
    EXPECT_TRUE(saving->isVisible());
    EXPECT_EQ(saving->lblEnd()->text(), QStringLiteral("Saving DB..."));
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = quits_ == 0; });
    // Ends after the jobs' few seconds, with the stick still stopped: the close ends by
    // its own limit, never by the stick. The bound only stops a close that waits on it.
    EXPECT_TRUE(QTest::qWaitFor([this] { return quits_ == 1; }, 15000));
    EXPECT_TRUE(turned);
    EXPECT_EQ(quits_, 1);
    EXPECT_GT(volumes_->waitingReads(), 0);

    // The stuck worker ends once the stick answers; nothing of it reaches the windows.
    volumes_->setHung(mount, false);
    Settle();
}

// The program has a file open on a real stick (a FAT image through FUSE) whose driver
// then stops, as during a transfer to a stick that stops answering. Each automatic
// save's writing process inherits that file and cannot end while the stick is stopped
// (the kernel waits for the stick as it closes the file). Nobody waits for it: the
// automatic saves land and follow each other, and File > Exit ends in time with db.xml
// saved. The stick stays stopped until the test has seen all this.
TEST_F(ClosingWithAHungStick, AWriterHeldByTheStickHoldsUpNothing)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const std::string mount = PlugIn();
    test::FatStick stick("KVCLOSE", 8u * 1024 * 1024, fs::path(mount) / "PSP");
    if (!stick.mounted())
        GTEST_SKIP() << stick.error();
    ASSERT_TRUE(Poll(w));
    ASSERT_TRUE(pf_.app.device.gPSPConnected);
    const fs::path sent = fs::path(stick.path()) / "SONG.MP3";
    const int file = ::open(sent.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    const std::string data(64 * 1024, 'x');
    ASSERT_EQ(::write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // Stopped for longer than all the waits below together: only the test thaws it.
    ASSERT_TRUE(stick.freeze(std::chrono::seconds(90)));

    for (const char* id : {"mu_first", "mu_second"}) {
        SCOPED_TRACE(id);
        pf_.app.gDBDoc.SetNodeElement(pf_.app.gDBDoc.AppendDBItem(), "id", id);
        pf_.app.autosave.writeNow(pf_.app);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return SavedDB().find(id) != std::string::npos; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return !pf_.app.jobs.busy(JobRunner::kLibraryQueue); },
                                    10000));
        EXPECT_FALSE(pf_.app.autosave.pending());
    }

    pf_.app.gDBDoc.SetNodeElement(pf_.app.gDBDoc.AppendDBItem(), "id", "mu_closing");
    pf_.app.autosave.writeNow(pf_.app); // one more writer, stopped by the close
    QElapsedTimer clock;
    clock.start();
    w->menuAction(QStringLiteral("mnuExit"))->trigger();
    EXPECT_LT(clock.elapsed(), guitest::kHeldMs) << "the click waited";
    EXPECT_TRUE(QTest::qWaitFor([this] { return quits_ == 1; }, 15000));
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_NE(SavedDB().find("mu_closing"), std::string::npos);
    EXPECT_EQ(Log().find("not saved"), std::string::npos);

    stick.thaw();
    ::close(file);
    Settle();
}

} // namespace
} // namespace korvi
