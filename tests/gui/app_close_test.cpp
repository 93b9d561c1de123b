// Closing the program while a save is being copied to a stick that stopped answering:
// the close saves db.xml, gives the running jobs a few seconds at most while the windows
// keep painting, and ends.

#include "core/library/jobs.h"
#include "frm_main_fixture.h"
#include "saves/library_saves.h"
#include "saves/save_folders.h"
#include "saves/view/save_manager.h"

#include "ui/dialogs/frm_end.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTimer>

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

} // namespace
} // namespace korvi
