// The save-data manager in the main window: the "saves" category scans the library's
// saves folder and shows both lists; a stick's saves are loaded when it connects and
// the device list says when it is gone.

#include "frm_main_fixture.h"
#include "saves/save_cache.h"
#include "saves/save_folders.h"
#include "saves/view/save_list_panel.h"
#include "saves/view/save_manager.h"
#include "ui/dialogs/frm_new_psp.h"
#include "ui/dialogs/setup_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace korvi {
namespace {

using guitest::MainWindowTest;
namespace fs = std::filesystem;

class MainWindowSaves : public MainWindowTest {};

TEST_F(MainWindowSaves, TheSavesCategoryShowsBothListsAndFollowsTheStick)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const fs::path library = pf_.dir.path() / "library";
    pf_.app.options.gDefaultDBPath = library.string();
    // A save put into the library's folder by hand, and one on the stick.
    test::WriteSave(library / "Saves" / "By hand" / "Slot", {"Hand Game", "Slot", "1", "HAND0001"});
    const std::string mount = PlugIn();
    test::WriteSave(fs::path(mount) / "PSP" / "SAVEDATA" / "STICK0001",
                    {"Stick Game", "Slot", "2", "STICK0001"});

    ASSERT_TRUE(Poll(w));
    ASSERT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(test::SaveListSummary(w->svmSaves()->pspGames()), "Stick Game: STICK0001");
    EXPECT_TRUE(fs::exists(fs::path(mount) / kSaveCacheName));

    w->trvCat_NodeClick(w->nodSaves);
    ASSERT_TRUE(w->svmSaves()->isVisible());
    EXPECT_FALSE(w->grdItems()->isVisible());
    SaveListPanel* local = w->svmSaves()->picLocal();
    SaveListPanel* psp = w->svmSaves()->picPSP();
    // The save made by hand shows once the scan of the library's folder is back.
    ASSERT_TRUE(QTest::qWaitFor([local] { return local->rowCount() == 1; }, 10000));
    EXPECT_EQ(local->rowTitle(0), QStringLiteral("Hand Game"));
    ASSERT_EQ(psp->rowCount(), 1);
    EXPECT_EQ(psp->rowTitle(0), QStringLiteral("Stick Game"));

    volumes_->unmount(mount);
    ASSERT_TRUE(Poll(w));
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(psp->rowCount(), 0);
    EXPECT_TRUE(w->svmSaves()->labNoPSP()->isVisible());
    EXPECT_TRUE(messages_.empty());
}

// A second stick, without a data file yet, set up from the menu while the first is out:
// the window shows it connected, with its own saves, as a poll that found it would.
TEST_F(MainWindowSaves, ASecondStickSetUpIsShownWithItsOwnSaves)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const std::string first = PlugIn("FIRST", "First");
    test::WriteSave(fs::path(first) / "PSP" / "SAVEDATA" / "FIRST0001",
                    {"First Game", "Slot", "1", "FIRST0001"});
    ASSERT_TRUE(Poll(w));
    ASSERT_EQ(test::SaveListSummary(w->svmSaves()->pspGames()), "First Game: FIRST0001");

    ASSERT_TRUE(volumes_->unmount(first));
    const std::string second = volumes_->mount("SECOND");
    test::WriteSave(fs::path(second) / "PSP" / "SAVEDATA" / "SECOND001",
                    {"Second Game", "Slot", "2", "SECOND001"});

    w->mnuSetupPSP_Click();
    frmNewPSP* setup = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<frmNewPSP*>(t); f && f->isVisible())
            setup = f;
    ASSERT_NE(setup, nullptr);
    SelectDrive(setup->drvPSP(), second);
    setup->txtName()->setText(QStringLiteral("Second"));
    setup->cmdOK()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return test::SaveListSummary(w->svmSaves()->pspGames()) == "Second Game: SECOND001";
        },
        10000));
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(pf_.app.device.gPSPDrive, second);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("Second Connected"));
    EXPECT_TRUE(w->trvPSPCat()->isVisible());
    // The poll after it keeps it so.
    ASSERT_TRUE(Poll(w));
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("Second Connected"));
    EXPECT_EQ(test::SaveListSummary(w->svmSaves()->pspGames()), "Second Game: SECOND001");
}

} // namespace
} // namespace korvi
