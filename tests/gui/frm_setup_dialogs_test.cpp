// The set-up windows: watch folders, device set-up and options, on a program folder
// with the shipped db.xml and text files and a fake volume list.

#include "frm_main_fixture.h"
#include "gui_test_util.h"

#include "controls/browse_folder.h"
#include "core/library/options.h"
#include "core/scan/watch_folders.h"
#include "ui/dialogs/frm_new_psp.h"
#include "ui/dialogs/frm_options.h"
#include "ui/dialogs/frm_watch_folders.h"
#include "ui/dialogs/setup_boxes.h"
#include "ui/host/job_poster.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabBar>

#include <clocale>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;
using test::FakeVolumeSpec;

class SetupDialogs : public MainWindowTest {
protected:
    // OK of the device set-up, waiting until its job has been taken in (the window
    // may have closed by then).
    static void SetupOK(frmNewPSP* w)
    {
        QPointer<frmNewPSP> alive(w);
        w->cmdOK()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->waiting(); }, 10000));
    }

    void SetUp() override
    {
        MainWindowTest::SetUp();
        fs::copy(fs::path(KORVI_SOURCE_DIR) / "resources/text", pf_.dir.path() / "text",
                 fs::copy_options::recursive);
        pf_.load();
        // The set-up's jobs report back through the event loop, with no main window here.
        PostJobsToEventLoop(pf_.app.jobs);
    }
    void TearDown() override
    {
        guitest::FlushDeletes();
        MainWindowTest::TearDown();
    }

    std::string Folder(const std::string& name)
    {
        fs::path p = pf_.dir.path() / name;
        fs::create_directories(p);
        return p.string();
    }

    // A connected device as a poll would leave it.
    void Connect(const std::string& firmware)
    {
        pf_.app.device.gPSPConnected = true;
        pf_.app.device.gPSPName = "Mine";
        pf_.app.device.gPSPFirmware = firmware;
    }
};

TEST_F(SetupDialogs, WatchFoldersEditTheDocumentAndOkReloadsTheList)
{
    const std::string hash = Folder("Music #039 mix");
    const std::string photos = Folder("Photos");
    auto* w = new frmWatchFolders(pf_.app);
    w->show();
    // The shipped delay is 30 minutes; no folder is watched yet.
    EXPECT_EQ(w->cmbScanDelay()->currentText(), QStringLiteral("30 Minutes"));
    EXPECT_EQ(w->lstFolders()->count(), 0);

    {
        ScopedBrowseFolderAnswers picks({QString::fromStdString(hash),
                                         QString::fromStdString(photos),
                                         QString::fromStdString(hash + "/"), QString()});
        for (int i = 0; i < 4; ++i)
            w->cmdAddFolder()->click();
        ASSERT_EQ(picks.requests().size(), 4u);
        EXPECT_EQ(picks.requests()[0].title, QStringLiteral("Please select a folder:"));
    }
    // The same folder again (trailing separator) and a cancelled pick add nothing; the
    // folder already listed is selected instead.
    ASSERT_EQ(w->lstFolders()->count(), 2);
    EXPECT_EQ(WatchFolderPaths(pf_.app.gDBDoc), (std::vector<std::string>{hash, photos}));
    EXPECT_EQ(w->lstFolders()->currentRow(), 0);
    EXPECT_TRUE(w->chkMusic()->isChecked());

    // Flags: only the element of the box clicked changes.
    w->lstFolders()->setCurrentRow(1);
    w->chkPhoto()->click();
    EXPECT_EQ(GetWatchFlag(pf_.app.gDBDoc, photos, WatchKind::Photo), 0);
    EXPECT_EQ(GetWatchFlag(pf_.app.gDBDoc, photos, WatchKind::Music), 1);
    EXPECT_EQ(GetWatchFlag(pf_.app.gDBDoc, hash, WatchKind::Photo), 1);
    // Back on the first folder, the boxes show its own flags.
    w->lstFolders()->setCurrentRow(0);
    EXPECT_TRUE(w->chkPhoto()->isChecked());
    // With no folder selected a box clears itself and writes nothing.
    w->lstFolders()->clearSelection();
    w->chkVideo()->setChecked(true);
    w->chkVideo()->click();
    w->chkVideo()->click();
    EXPECT_FALSE(w->chkVideo()->isChecked());
    EXPECT_EQ(GetWatchFlag(pf_.app.gDBDoc, hash, WatchKind::Video), 1);

    // Cancel: the document keeps the folders, the program-wide list is not reloaded.
    w->cmdCancel()->click();
    EXPECT_TRUE(pf_.app.gNoWatchFolders);

    // Reopened: the list again; "1 Hour" and OK store the delay and reload the list.
    auto* again = new frmWatchFolders(pf_.app);
    ASSERT_EQ(again->lstFolders()->count(), 2);
    EXPECT_EQ(again->lstFolders()->item(0)->text().toStdString(), hash);
    again->cmbScanDelay()->setCurrentIndex(3);
    again->cmdOK()->click();
    EXPECT_EQ(StoredText(pf_.app.gDBDoc.watch().child("delay")), "60");
    EXPECT_EQ(pf_.app.gScanDelay, 60);
    ASSERT_FALSE(pf_.app.gNoWatchFolders);
    ASSERT_EQ(pf_.app.gWatchFolders.size(), 2u);
    EXPECT_EQ(pf_.app.gWatchFolders[0].sPath, hash); // "#039" kept as it stands
    EXPECT_EQ(pf_.app.gWatchFolders[1].iPhoto, 0);

    // Removing both folders and OK: no watch folders.
    auto* third = new frmWatchFolders(pf_.app);
    EXPECT_EQ(third->cmbScanDelay()->currentText(), QStringLiteral("1 Hour"));
    for (int i = 0; i < 2; ++i) {
        third->lstFolders()->setCurrentRow(0);
        third->cmdDelFolder()->click();
    }
    third->cmdDelFolder()->click(); // nothing selected: nothing happens
    third->cmdOK()->click();
    EXPECT_TRUE(pf_.app.gNoWatchFolders);
    EXPECT_TRUE(WatchFolderPaths(pf_.app.gDBDoc).empty());
}

TEST_F(SetupDialogs, NewDeviceIsCheckedBeforeItIsConnectedAndWritten)
{
    FakeVolumeSpec fixed;
    fixed.removable = false;
    const std::string disk = volumes_->mount("A_DISK", fixed);
    FakeVolumeSpec noMedium;
    noMedium.ready = false;
    const std::string reader = volumes_->mount("B_READER", noMedium);
    const std::string stick = volumes_->mount("C_STICK");

    auto* w = new frmNewPSP(pf_.app);
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Setup New PSP"));
    EXPECT_EQ(w->txtName()->text(), QStringLiteral("My PSP"));
    EXPECT_EQ(w->cmbFW()->currentIndex(), -1);
    EXPECT_TRUE(w->cmbFW()->currentText().isEmpty());
    EXPECT_GE(w->cmbFW()->findText(QStringLiteral("6.61")), 0);
    EXPECT_TRUE(w->labNew()->isVisible());
    EXPECT_FALSE(w->labMod()->isVisible());
    // Only removable volumes are offered; the first is preselected.
    ASSERT_EQ(w->drvPSP()->count(), 2);
    EXPECT_EQ(w->drvPSP()->findData(QString::fromStdString(disk)), -1);
    EXPECT_EQ(SelectedDrive(w->drvPSP()), reader);

    // A fixed disk is refused before anything is connected or written; a removable
    // drive without a medium gets the not-ready message as well.
    SelectDrive(w->drvPSP(), disk);
    SetupOK(w);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], frmNewPSP::kNotConnected);
    SelectDrive(w->drvPSP(), reader);
    SetupOK(w);
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[2], frmNewPSP::kNotReady);
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
    EXPECT_FALSE(fs::exists(fs::path(disk) / kDataFileName));
    EXPECT_TRUE(w->isVisible());

    // The stick: connected, the file made with the two values, the state reads them.
    SelectDrive(w->drvPSP(), stick);
    w->txtName()->setText(QStringLiteral(" Travel PSP "));
    w->cmbFW()->setCurrentIndex(w->cmbFW()->findText(QStringLiteral("3.71")));
    QPointer<frmNewPSP> alive(w);
    SetupOK(w);
    EXPECT_EQ(messages_.size(), 3u);
    guitest::FlushDeletes();
    EXPECT_FALSE(alive);
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(pf_.app.device.gPSPDrive, stick);
    EXPECT_EQ(pf_.app.device.gPSPName, "Travel PSP");
    EXPECT_EQ(pf_.app.device.gPSPFirmware, "3.71");

    // Reopened on the connected stick: its values are shown.
    auto* listed = new frmNewPSP(pf_.app);
    EXPECT_FALSE(listed->labNew()->isVisibleTo(listed));
    EXPECT_TRUE(listed->labMod()->isVisibleTo(listed));
    EXPECT_EQ(listed->txtName()->text(), QStringLiteral("Travel PSP"));
    EXPECT_EQ(SelectedDrive(listed->drvPSP()), stick);
    EXPECT_EQ(listed->cmbFW()->currentText(), QStringLiteral("3.71"));
    listed->close();

    // A firmware the list lacks, and a data file without one (read as "PSP"), leave the
    // box empty; OK then writes an empty version.
    for (const char* fw : {"5.03 M33", ""}) {
        SCOPED_TRACE(fw);
        if (*fw)
            ASSERT_EQ(WriteRegValue(pf_.app.device.gDataFilePath, "Data", "FW", "S", fw), kRegOk);
        else
            std::ofstream(pf_.app.device.gDataFilePath, std::ios::binary) << "[video]\r\n";
        ConnectPSP(pf_.app, stick);
        if (!*fw) {
            ASSERT_EQ(pf_.app.device.gPSPFirmware, "PSP");
        }
        auto* edit = new frmNewPSP(pf_.app);
        EXPECT_EQ(edit->cmbFW()->currentIndex(), -1);
        EXPECT_TRUE(edit->cmbFW()->currentText().isEmpty());
        SetupOK(edit);
        EXPECT_EQ(pf_.app.device.gPSPFirmware, "");
        EXPECT_EQ(messages_.size(), 3u);
    }
}

// The stick chosen in the set-up stops answering: the window says it waits and stays
// live; Cancel closes it. Once the stick answers again, the set-up goes through.
TEST_F(SetupDialogs, NewDeviceOnAStickThatStopsAnsweringHoldsUpNoWindow)
{
    pf_.app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(30));
    const std::string stick = volumes_->mount("C_STICK");
    volumes_->setHung(stick, true);
    auto* w = new frmNewPSP(pf_.app);
    w->show();
    SelectDrive(w->drvPSP(), stick);
    QElapsedTimer took;
    took.start();
    w->cmdOK()->click();
    EXPECT_LT(took.elapsed(), guitest::kHeldMs);
    EXPECT_TRUE(w->waiting());
    EXPECT_TRUE(w->labWait()->isVisible());
    EXPECT_FALSE(w->cmdOK()->isEnabled());
    w->cmdOK()->click(); // a second OK meanwhile starts nothing
    QTest::qWait(300);
    EXPECT_TRUE(w->waiting());
    EXPECT_TRUE(messages_.empty());

    volumes_->setHung(stick, false);
    QPointer<frmNewPSP> alive(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive; }, 10000));
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(pf_.app.device.gPSPConnected);
    EXPECT_EQ(pf_.app.device.gPSPDrive, stick);
    EXPECT_EQ(pf_.app.device.gPSPName, "My PSP");
    EXPECT_TRUE(fs::exists(fs::path(stick) / kDataFileName));

    // Cancelled while waiting: nothing of the job is taken in.
    pf_.app.device = {};
    volumes_->setHung(stick, true);
    auto* gone = new frmNewPSP(pf_.app);
    SelectDrive(gone->drvPSP(), stick);
    gone->cmdOK()->click();
    EXPECT_TRUE(gone->waiting());
    gone->cmdCancel()->click();
    guitest::FlushDeletes();
    volumes_->setHung(stick, false);
    EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    EXPECT_FALSE(pf_.app.device.gPSPConnected);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(SetupDialogs, OptionsShowApplyAndCancel)
{
    pf_.app.options.gGroupZip = true;
    pf_.app.options.gAddHiddenFiles = true;
    auto* w = new frmOptions(pf_.app);
    w->show();
    EXPECT_TRUE(w->chkGeneral_ZipGroup()->isChecked());
    EXPECT_TRUE(w->chkScan_AutoGroup()->isChecked()); // shipped: bautogroup 1
    EXPECT_FALSE(w->chkScan_ScanOnStart()->isChecked());
    EXPECT_TRUE(w->chkScan_Hidden()->isChecked());
    EXPECT_TRUE(w->labVidWarn()->text().startsWith(
        QStringLiteral("This option requires a PSP with firmware version greater that 2.80")));

    // Cancel after changes leaves every option.
    w->chkGeneral_ZipGroup()->click();
    w->chkScan_ScanOnStart()->click();
    w->cmdCancel()->click();
    EXPECT_TRUE(pf_.app.options.gGroupZip);
    EXPECT_FALSE(pf_.app.options.gScanOnAppStart);

    auto* ok = new frmOptions(pf_.app);
    ok->chkGeneral_ZipGroup()->click();
    ok->chkScan_ScanOnStart()->click();
    ok->chkTrans_280Vid()->click();
    ok->cmdOK()->click();
    EXPECT_FALSE(pf_.app.options.gGroupZip);
    EXPECT_TRUE(pf_.app.options.gScanOnAppStart);
    EXPECT_TRUE(pf_.app.options.gAutoGroup);
    EXPECT_TRUE(pf_.app.options.gAddHiddenFiles);
    EXPECT_TRUE(pf_.app.options.gUse280VidFolder);
}

TEST_F(SetupDialogs, VideoFolderOptionFollowsTheFirmwareUnderAGermanLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool cGerman = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    struct Case {
        bool connected;
        const char* firmware;
        bool available;
    };
    for (const Case& c :
         {Case{true, "2.71", false}, Case{true, "2.50", false}, Case{true, "2.80", true},
          Case{true, "2.8", true}, Case{true, "2,80", true}, Case{true, "6.61", true},
          Case{true, "PSP", false}, Case{false, "1.00", true}}) {
        pf_.app.device = {};
        if (c.connected)
            Connect(c.firmware);
        pf_.app.options.gUse280VidFolder = true;
        auto* w = new frmOptions(pf_.app);
        EXPECT_EQ(w->chkTrans_280Vid()->isEnabled(), c.available) << c.firmware;
        EXPECT_EQ(w->chkTrans_280Vid()->isChecked(), c.available) << c.firmware;
        // OK with the option withdrawn turns it off.
        w->cmdOK()->click();
        EXPECT_EQ(pf_.app.options.gUse280VidFolder, c.available) << c.firmware;
        guitest::FlushDeletes();
    }
    if (cGerman)
        std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(before);
}

TEST_F(SetupDialogs, ControlTabMovesBetweenOptionTabsBothWays)
{
    auto* w = new frmOptions(pf_.app);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    w->chkGeneral_ZipGroup()->setFocus();
    auto shown = [w] {
        QStringList tags;
        for (int i = 0; i < 6; ++i) {
            if (w->picOptions(i)->isVisibleTo(w))
                tags << w->picOptions(i)->property("tag").toString();
        }
        return tags.join(QLatin1Char(','));
    };
    // Opens on "General" with its panel only.
    EXPECT_EQ(w->tbsOptions()->currentIndex(), 0);
    EXPECT_EQ(shown(), QStringLiteral("general"));

    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w;
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("scan"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Tab,
                    Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("transfer"));
    // From the last tab Ctrl+Tab wraps to the first; Ctrl+Shift+Tab goes back and wraps.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Tab,
                    Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringLiteral("general"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringLiteral("transfer"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringLiteral("scan"));
    // A click on a tab shows its panel too; the sample panels never show.
    w->tbsOptions()->setCurrentIndex(2);
    EXPECT_EQ(shown(), QStringLiteral("transfer"));
    w->close();
}

TEST_F(SetupDialogs, MainWindowMenuOpensEachWindowOnce)
{
    frmMain* main = Start(); // no wizard in this host: the main window opens
    ASSERT_NE(main, nullptr);
    for (const char* entry : {"mnuWatchFolders", "mnuSetupPSP", "mnuOptions"}) {
        QAction* a = main->menuAction(QString::fromLatin1(entry));
        ASSERT_NE(a, nullptr) << entry;
        EXPECT_TRUE(a->isEnabled()) << entry;
        a->trigger();
        a->trigger();
    }
    int watch = 0, psp = 0, options = 0;
    for (QWidget* w : host_.windows().loadedWindows()) {
        watch += qobject_cast<frmWatchFolders*>(w) != nullptr;
        psp += qobject_cast<frmNewPSP*>(w) != nullptr;
        options += qobject_cast<frmOptions*>(w) != nullptr;
    }
    EXPECT_EQ(watch, 1);
    EXPECT_EQ(psp, 1);
    EXPECT_EQ(options, 1);
}

} // namespace
} // namespace korvi
