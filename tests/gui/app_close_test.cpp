// Closing the program while a save is being copied to a stick that stopped answering:
// the close waits for the running jobs a few seconds at most, saves db.xml and ends.

#include "core/jobs.h"
#include "frm_main_fixture.h"
#include "saves/library_saves.h"
#include "saves/save_folders.h"
#include "saves/view/save_manager.h"

#include <QElapsedTimer>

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

    QElapsedTimer clock;
    clock.start();
    w->close();
    const qint64 took = clock.elapsed();
    EXPECT_LT(took, 6000);
    EXPECT_GE(took, 4000) << "the close waits for the running jobs first";
    EXPECT_EQ(quits_, 1);
    EXPECT_NE(SavedDB().find("mu_closing"), std::string::npos);

    // The stuck worker ends once the stick answers; nothing of it reaches the windows.
    volumes_->setHung(mount, false);
    Settle();
}

} // namespace
} // namespace korvi
