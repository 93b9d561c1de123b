// The first-run wizard: a whole first run on a fresh program folder (with the shipped
// db.xml and text files, a fake stick and a watch folder of fixture files), then its
// pages' edge cases and the decided failures.

#include "frm_main_fixture.h"
#include "gui_test_util.h"

#include "controls/browse_folder.h"
#include "core/app/wizard_texts.h"
#include "core/library/options.h"
#include "core/scan/watch_folders.h"
#include "saves/save_cache.h"
#include "ui/dialogs/frm_add.h"
#include "ui/dialogs/frm_new_psp.h"
#include "ui/dialogs/frm_options.h"
#include "ui/dialogs/frm_start_wizard.h"
#include "ui/dialogs/frm_watch_folders.h"
#include "ui/dialogs/setup_boxes.h"
#include "ui/host/once_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>

#include <deque>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;
using test::FakeVolumeSpec;

class Wizard : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        fs::copy(fs::path(KORVI_SOURCE_DIR) / "resources/text", pf_.dir.path() / "text",
                 fs::copy_options::recursive);
        host_.setStartWizardFactory([this] { return new frmStartWizard(pf_.app, host_); });
        // Message boxes: recorded; questions answered from `answers_` (OK when empty).
        host_.setMessageBoxHook([this](const MessageBoxRequest& r) {
            messages_.push_back(r.text);
            if (r.buttons == MsgButtons::OK || answers_.empty())
                return MsgAnswer::OK;
            MsgAnswer a = answers_.front();
            answers_.pop_front();
            return a;
        });
    }
    void TearDown() override
    {
        guitest::FlushDeletes();
        MainWindowTest::TearDown();
    }

    frmStartWizard* StartWizard()
    {
        if (!StartApp(pf_.app))
            return nullptr;
        for (QWidget* w : host_.windows().loadedWindows()) {
            if (auto* wizard = qobject_cast<frmStartWizard*>(w))
                return wizard;
        }
        return nullptr;
    }

    // Next, waiting when it leaves page 5 until the volumes are looked at.
    static void Next(frmStartWizard* w)
    {
        w->cmdNext()->click();
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->lookingForStick(); }, 10000));
    }

    static void NextTo(frmStartWizard* w, int page)
    {
        while (w->currentPage() < page) {
            const int before = w->currentPage();
            Next(w);
            if (w->currentPage() == before)
                return;
        }
    }

    std::string Folder(const std::string& name)
    {
        fs::path p = pf_.dir.path() / name;
        fs::create_directories(p);
        return p.string();
    }

    std::deque<MsgAnswer> answers_;
};

TEST_F(Wizard, FirstRunFromStartToTheMainWindowAndASecondStart)
{
    if (!test::HaveFixtures())
        GTEST_SKIP() << "no fixtures at " << test::FixturesDir();
    // The watch folder: fixture MP3s in an album folder.
    const std::string watched = Folder("My Music");
    fs::create_directories(fs::path(watched) / "Album");
    int files = 0;
    for (const char* name : {"silence-44-s.mp3", "id3v22-test.mp3", "no-tags.mp3"}) {
        fs::copy_file(test::FixturesDir() / "id3" / name, fs::path(watched) / "Album" / name);
        ++files;
    }
    // The stick: removable, with the console's PSP folder and no data file yet.
    const std::string stick = volumes_->mount("STICK");
    fs::create_directories(fs::path(stick) / "PSP" / "GAME");
    const std::string library = (pf_.dir.path() / "Korvi Library").string();

    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(host_.mainWindow(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvi Setup Wizard"));
    EXPECT_TRUE(w->labText(1)->text().startsWith(QStringLiteral("Welcome to Korvi.")));

    // Page 2: the name.
    Next(w);
    ASSERT_EQ(w->currentPage(), 2);
    w->txtName()->setText(QStringLiteral("  Living Room PSP "));
    // Page 3: the watch folder, through the watch-folder window.
    Next(w);
    ASSERT_EQ(w->currentPage(), 3);
    w->cmdWatch()->click();
    frmWatchFolders* watch =
        OnceWindow<frmWatchFolders>(host_.windows(), []() -> frmWatchFolders* { return nullptr; });
    ASSERT_NE(watch, nullptr);
    {
        ScopedBrowseFolderAnswers pick({QString::fromStdString(watched)});
        watch->cmdAddFolder()->click();
    }
    watch->cmdOK()->click();
    ASSERT_FALSE(pf_.app.gNoWatchFolders);
    // Page 4: Create Database scans the watch folder through the adding window.
    Next(w);
    ASSERT_EQ(w->currentPage(), 4);
    w->cmdAddFiles()->click();
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->cmdAddFiles()->isEnabled(); }, 10000));
    EXPECT_EQ(pf_.app.gDBDoc.GetDBItemsByType(5).size(), static_cast<std::size_t>(files));
    EXPECT_TRUE(w->cmdAddFiles()->isEnabled());
    QPointer<frmAdd> add = host_.windows().addIfLoaded();
    EXPECT_TRUE(!add || !add->isVisible());
    // Page 5 to 6: the stick is found by its PSP folder.
    NextTo(w, 6);
    ASSERT_EQ(w->currentPage(), 6);
    EXPECT_EQ(SelectedDrive(w->drvPSP()), stick);
    // Page 7: the firmware.
    Next(w);
    w->cmbFW()->setCurrentIndex(w->cmbFW()->findText(QStringLiteral("6.61")));
    // Page 8: the library folder, with blanks around it.
    Next(w);
    ASSERT_EQ(w->currentPage(), 8);
    w->txtFolderPath()->setText(QStringLiteral("  ") + QString::fromStdString(library) +
                                QStringLiteral(" "));
    Next(w);
    ASSERT_EQ(w->currentPage(), 9);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back(), frmStartWizard::kFoldersCreated);
    // Page 9: the scan options.
    w->chkScanOnStart()->setChecked(true);
    Next(w);
    ASSERT_EQ(w->currentPage(), 10);
    EXPECT_EQ(w->cmdNext()->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(w->labText(10)->text().contains(QStringLiteral("write the settings to your PSP")));
    messages_.clear();
    QPointer<frmStartWizard> wizard(w);
    Next(w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard || !wizard->finishing(); }, 10000));
    EXPECT_TRUE(messages_.empty());
    guitest::FlushDeletes();
    EXPECT_FALSE(wizard);
    auto* main = window();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    main->tmrPSP()->stop();
    main->tmrBack()->stop();

    // The stick holds the data file and the empty save cache; the media folders exist.
    const fs::path dataFile = fs::path(stick) / kDataFileName;
    ASSERT_TRUE(fs::exists(dataFile));
    std::string name, fw;
    ReadRegValue(dataFile.string(), "Data", "PSPName", "S", "", name);
    ReadRegValue(dataFile.string(), "Data", "FW", "S", "", fw);
    EXPECT_EQ(name, "Living Room PSP");
    EXPECT_EQ(fw, "6.61");
    EXPECT_EQ(test::ReadWholeFile(fs::path(stick) / kSaveCacheName), kEmptySaveCache);
    for (const char* f : {"Photos", "Photos/Magazines", "Music/Playlists", "Videos/Thumbnails",
                          "Homebrew", "Saves", "Games", "Demos"})
        EXPECT_TRUE(fs::is_directory(fs::path(library) / f)) << f;
    EXPECT_FALSE(fs::exists(pf_.dir.path() / kDataFileName));

    // The wizard saved the options; nothing closed.
    EXPECT_EQ(Count(Log(), "\tWIZARD\tOptions Saved"), 1);
    EXPECT_EQ(Count(Log(), "\tCLOSE APP\t"), 0);

    // Closing the main window saves the library with the wizard's choices.
    main->Form_Unload();
    const std::string saved = SavedDB();
    EXPECT_NE(saved.find("<bfirsttime>0</bfirsttime>"), std::string::npos);
    EXPECT_NE(saved.find("<bscanonappstart>1</bscanonappstart>"), std::string::npos);
    EXPECT_NE(saved.find("<sdefaultdbpath>" + library + "</sdefaultdbpath>"), std::string::npos);
    EXPECT_NE(saved.find("<path>" + watched + "</path>"), std::string::npos);
    EXPECT_GE(Count(saved, "<dbitem>"), files);

    // A second start in the same folder opens the main window directly.
    AppState second;
    second.appDir = pf_.dir.path();
    second.volumes = volumes_;
    QtHost host2;
    second.host = &host2;
    host2.bindStyle(second.gStyle);
    host2.setExitHandler([] {});
    host2.setMessageBoxHook([](const MessageBoxRequest&) { return MsgAnswer::OK; });
    int wizards = 0;
    host2.setStartWizardFactory([&] {
        ++wizards;
        return new frmStartWizard(second, host2);
    });
    host2.setMainWindowFactory([&] { return new frmMain(second, host2); });
    ASSERT_TRUE(StartApp(second));
    EXPECT_EQ(wizards, 0);
    auto* main2 = qobject_cast<frmMain*>(host2.mainWindow());
    ASSERT_NE(main2, nullptr);
    main2->tmrPSP()->stop();
    main2->tmrBack()->stop();
    EXPECT_FALSE(second.options.gFirstTime);
    EXPECT_EQ(second.gDBDoc.GetDBItemsByType(5).size(), static_cast<std::size_t>(files));
    CloseApp(second, false);
}

TEST_F(Wizard, FirstRunWithoutAStickEndsInTheMainWindowWithASavedLibrary)
{
    // Nothing but a fixed disk is mounted.
    FakeVolumeSpec fixed;
    fixed.removable = false;
    volumes_->mount("DISK", fixed);
    const std::string library = (pf_.dir.path() / "Lib").string();
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    NextTo(w, 6);
    ASSERT_EQ(w->currentPage(), 6);
    EXPECT_EQ(messages_, std::vector<std::string>{frmStartWizard::kNoPSPFound});
    EXPECT_FALSE(w->labText(6)->text().contains(QStringLiteral("This is the drive")));
    EXPECT_EQ(w->drvPSP()->count(), 1); // the "later" entry only
    NextTo(w, 8);
    w->txtFolderPath()->setText(QString::fromStdString(library));
    NextTo(w, 10);
    ASSERT_EQ(w->currentPage(), 10);
    // The last page says that only the settings are saved, and where the stick is set
    // up later.
    EXPECT_EQ(w->labText(10)->text(), QString::fromLatin1(frmStartWizard::kNoStickLastPage));
    w->chkScanOnStart()->setChecked(true);

    messages_.clear();
    QPointer<frmStartWizard> wizard(w);
    Next(w);
    guitest::FlushDeletes();
    EXPECT_FALSE(wizard);
    // Said once: where the stick can be set up later.
    ASSERT_EQ(messages_, std::vector<std::string>{frmStartWizard::kStickLater});
    EXPECT_NE(messages_[0].find("\"Modify / Setup PSP Settings\""), std::string::npos);
    auto* main = window();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    main->tmrPSP()->stop();
    main->tmrBack()->stop();
    EXPECT_FALSE(pf_.app.device.gPSPConnected);

    // The library and the options are on disk already, before the window closes; no
    // device file was written anywhere.
    const std::string saved = SavedDB();
    EXPECT_NE(saved.find("<bfirsttime>0</bfirsttime>"), std::string::npos);
    EXPECT_NE(saved.find("<bscanonappstart>1</bscanonappstart>"), std::string::npos);
    EXPECT_NE(saved.find("<sdefaultdbpath>" + library + "</sdefaultdbpath>"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(fs::path(library) / "Music"));
    for (const auto& e : fs::recursive_directory_iterator(pf_.dir.path())) {
        EXPECT_NE(e.path().filename(), kDataFileName);
        EXPECT_NE(e.path().filename(), kSaveCacheName);
    }
    // From the Finish on, a change is saved a few quiet seconds after it is made.
    pf_.app.options.gGroupZip = !pf_.app.options.gGroupZip;
    const auto t0 = AutoSave::Clock::now();
    pf_.app.autosave.tick(pf_.app, t0);
    pf_.app.autosave.tick(pf_.app, t0 + AutoSave::kQuiet);
    ASSERT_TRUE(pf_.app.jobs.waitIdle(std::chrono::seconds(20)));
    EXPECT_NE(SavedDB(), saved);

    // The next start goes straight to the main window.
    main->Form_Unload();
    AppState second;
    second.appDir = pf_.dir.path();
    second.volumes = volumes_;
    QtHost host2;
    second.host = &host2;
    host2.bindStyle(second.gStyle);
    host2.setExitHandler([] {});
    host2.setMessageBoxHook([](const MessageBoxRequest&) { return MsgAnswer::OK; });
    int wizards = 0;
    host2.setStartWizardFactory([&] {
        ++wizards;
        return new frmStartWizard(second, host2);
    });
    host2.setMainWindowFactory([&] { return new frmMain(second, host2); });
    ASSERT_TRUE(StartApp(second));
    EXPECT_EQ(wizards, 0);
    auto* main2 = qobject_cast<frmMain*>(host2.mainWindow());
    ASSERT_NE(main2, nullptr);
    main2->tmrPSP()->stop();
    main2->tmrBack()->stop();
    CloseApp(second, false);
}

TEST_F(Wizard, PagesWalkBothWaysWithTheirTexts)
{
    // A page file that lacks page 7 and marks another page without a number: the wizard
    // still walks every page, page 7 with the built-in text.
    std::ofstream(pf_.dir.path() / "text/wizard.txt", std::ios::binary)
        << "//1\nOne\n//2\nTwo\n//3\nThree\n//4\nFour\n//5\nFive\n//6\nSix\n//x\nLost\n"
           "//8\nEight\n//9\nNine\n//10\nTen";
    // A stick to be found, so that page 6 shows the file's text.
    fs::create_directories(fs::path(volumes_->mount("STICK")) / "PSP");
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->cmdPrev()->isEnabled()); // no Back on page 1
    EXPECT_EQ(w->currentPage(), 1);
    EXPECT_EQ(w->labText(1)->text(), QStringLiteral("One"));
    for (int page = 2; page <= 7; ++page) {
        Next(w);
        ASSERT_EQ(w->currentPage(), page);
        EXPECT_TRUE(w->fraWizard(page)->isVisible());
        EXPECT_FALSE(w->fraWizard(page - 1)->isVisible());
    }
    EXPECT_EQ(w->labText(6)->text(), QStringLiteral("Six"));
    EXPECT_TRUE(w->labText(7)->text().startsWith(QStringLiteral("Choose the firmware version")));
    EXPECT_NE(Log().find("No text for page 7"), std::string::npos);
    w->txtFolderPath()->setText(QString::fromStdString(Folder("Lib")));
    NextTo(w, 10);
    ASSERT_EQ(w->currentPage(), 10);
    EXPECT_EQ(w->cmdNext()->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(w->cmdPrev()->isEnabled());
    w->cmdPrev()->click();
    EXPECT_EQ(w->currentPage(), 9);
    EXPECT_EQ(w->cmdNext()->text(), QStringLiteral("Next >>"));
    EXPECT_EQ(w->labText(9)->text(), QStringLiteral("Nine"));
}

TEST_F(Wizard, MissingTextFilesFallBackToTheProgramsOwn)
{
    fs::remove(pf_.dir.path() / "text/wizard.txt");
    fs::remove(pf_.dir.path() / "text/fw.txt");
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->labText(1)->text().startsWith(QStringLiteral("Welcome to Korvi.")));
    EXPECT_EQ(w->cmbFW()->count(), static_cast<int>(DefaultFirmwareList().size()));
    EXPECT_NE(Log().find("Wizard texts not read"), std::string::npos);
    EXPECT_NE(Log().find("Firmware list not read"), std::string::npos);
}

TEST_F(Wizard, CreateDatabaseWithoutWatchFoldersAndNotTwiceAtOnce)
{
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    NextTo(w, 4);
    // No watch folder: the message, and no adding window left open.
    w->cmdAddFiles()->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], frmStartWizard::kNoWatchFolders);
    QPointer<frmAdd> add = host_.windows().addIfLoaded();
    EXPECT_TRUE(!add || !add->isVisible());
    EXPECT_EQ(pf_.app.gDBDoc.itemCount(), 0u);

    // A watch folder of a few files: while the scan runs the button is disabled, and a
    // second press does not start a second scan.
    const std::string watched = Folder("w");
    for (int i = 0; i < 3; ++i)
        std::ofstream(fs::path(watched) / ("p" + std::to_string(i) + ".mp3")) << "no tag";
    ASSERT_TRUE(AddWatchFolder(pf_.app.gDBDoc, watched));
    LoadWatchFolders(pf_.app);
    bool sawDisabled = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!w->cmdAddFiles()->isEnabled()) {
            sawDisabled = true;
            w->cmdAddFiles()->click();
        }
    });
    probe.start(0);
    w->cmdAddFiles()->click();
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->cmdAddFiles()->isEnabled(); }, 10000));
    probe.stop();
    EXPECT_TRUE(sawDisabled);
    EXPECT_EQ(pf_.app.gDBDoc.GetDBItemsByType(5).size(), 3u);
    EXPECT_TRUE(w->cmdAddFiles()->isEnabled());
    // Next on page 4 goes on whether or not the library was filled.
    Next(w);
    EXPECT_EQ(w->currentPage(), 5);
}

TEST_F(Wizard, NoStickFoundAndNoLibraryFolderKeepTheUserOnTheRightPage)
{
    FakeVolumeSpec fixed;
    fixed.removable = false;
    const std::string disk = volumes_->mount("DISK", fixed);
    fs::create_directories(fs::path(disk) / "PSP");
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    NextTo(w, 5);
    Next(w);
    ASSERT_EQ(w->currentPage(), 6);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], frmStartWizard::kNoPSPFound);
    // No drive is chosen for the user, the system disk least of all: it is not even
    // offered, and the page does not speak of a drive found.
    EXPECT_EQ(SelectedDrive(w->drvPSP()), "");
    EXPECT_EQ(w->drvPSP()->currentText(), QString::fromLatin1(frmStartWizard::kLaterEntry));
    EXPECT_EQ(w->drvPSP()->findData(QString::fromStdString(disk)), -1);
    EXPECT_EQ(w->labText(6)->text(), QString::fromLatin1(frmStartWizard::kNoStickPage));

    NextTo(w, 8);
    w->txtFolderPath()->setText(QStringLiteral("   "));
    Next(w);
    EXPECT_EQ(w->currentPage(), 8);
    EXPECT_EQ(messages_.back(), frmStartWizard::kNoFolder);
    // A folder that cannot be made: the message, and the page stays.
    const std::string blocker = (pf_.dir.path() / "file").string();
    std::ofstream(blocker) << "x";
    w->txtFolderPath()->setText(QString::fromStdString(blocker + "/lib"));
    Next(w);
    EXPECT_EQ(w->currentPage(), 8);
    EXPECT_EQ(messages_.back(), frmStartWizard::kFoldersFailed);
}

TEST_F(Wizard, FinishWritesOnlyToAChosenStickAndOffersAWayBack)
{
    FakeVolumeSpec fixed;
    fixed.removable = false;
    const std::string disk = volumes_->mount("A_DISK", fixed);
    std::string stick = volumes_->mount("B_STICK");
    fs::create_directories(fs::path(stick) / "PSP");
    // An old cache and a data file with a video section.
    std::ofstream(fs::path(stick) / kSaveCacheName) << "<file><saves><game/></saves></file>";
    std::ofstream(fs::path(stick) / "korvidatafile.korvi", std::ios::binary)
        << "[video]\r\nM4V10001=Holiday\r\n";

    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    w->txtFolderPath()->setText(QString::fromStdString(Folder("Lib")));
    NextTo(w, 10);
    ASSERT_EQ(w->currentPage(), 10);
    messages_.clear();

    // The fixed disk chosen on page 6: refused, nothing written there.
    SelectDrive(w->drvPSP(), disk);
    Next(w);
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->finishing(); }, 10000));
    EXPECT_EQ(w->currentPage(), 10);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], frmStartWizard::kWrongDrive);
    EXPECT_FALSE(fs::exists(fs::path(disk) / kSaveCacheName));
    EXPECT_FALSE(fs::exists(fs::path(disk) / kDataFileName));

    // The stick pulled out: the retry prompt, and Cancel leads back to the wizard.
    SelectDrive(w->drvPSP(), stick);
    volumes_->unmount(stick);
    messages_.clear();
    answers_ = {MsgAnswer::OK, MsgAnswer::Cancel};
    Next(w);
    ASSERT_TRUE(QTest::qWaitFor([this] { return messages_.size() >= 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->finishing(); }, 10000));
    EXPECT_EQ(w->currentPage(), 10);
    EXPECT_EQ(messages_, (std::vector<std::string>{frmStartWizard::kRetryConnect,
                                                   frmStartWizard::kRetryConnect}));
    EXPECT_TRUE(pf_.app.options.gFirstTime);

    // Plugged in again: Finish replaces the cache and keeps the data file's video section.
    stick = volumes_->mount("B_STICK");
    QPointer<frmStartWizard> alive(w);
    Next(w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->finishing(); }, 10000));
    guitest::FlushDeletes();
    EXPECT_FALSE(alive);
    EXPECT_EQ(test::ReadWholeFile(fs::path(stick) / kSaveCacheName), kEmptySaveCache);
    EXPECT_EQ(test::ReadWholeFile(fs::path(stick) / "korvidatafile.korvi"),
              "[video]\r\nM4V10001=Holiday\r\n\r\n[Data]\r\nPSPName=My PSP\r\nFW=\r\n");
    EXPECT_FALSE(fs::exists(fs::path(stick) / kDataFileName));
    EXPECT_FALSE(pf_.app.options.gFirstTime);
    ASSERT_NE(window(), nullptr);
    window()->tmrPSP()->stop();
}

// Leaving page 5 while a stick has stopped answering: the wizard stays live and turns
// the page, with the stick chosen, once the stick answers.
TEST_F(Wizard, LookingForTheStickHoldsUpNoWindow)
{
    const std::string stick = volumes_->mount("B_STICK");
    fs::create_directories(fs::path(stick) / "PSP");
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    NextTo(w, 5);
    ASSERT_EQ(w->currentPage(), 5);

    volumes_->setHung(stick, true);
    w->cmdNext()->click(); // returns while the stick hangs
    EXPECT_TRUE(w->lookingForStick());
    EXPECT_FALSE(w->cmdNext()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return volumes_->waitingReads() == 1; }, 10000));
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
    EXPECT_EQ(volumes_->waitingReads(), 1);
    w->cmdNext()->click(); // does nothing meanwhile
    EXPECT_EQ(w->currentPage(), 5);

    volumes_->setHung(stick, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->currentPage() == 6; }, 10000));
    EXPECT_FALSE(w->lookingForStick());
    EXPECT_TRUE(w->cmdNext()->isEnabled());
    EXPECT_EQ(SelectedDrive(w->drvPSP()), stick);
    EXPECT_TRUE(messages_.empty());
}

// Finish on a stick that has stopped answering: the wizard says it waits and stays
// live; once the stick answers, the stick is written and the main window takes over.
TEST_F(Wizard, FinishOnAStickThatStopsAnsweringHoldsUpNoWindow)
{
    pf_.app.volumeProber = std::make_shared<platform::VolumeProber>(std::chrono::seconds(30));
    const std::string stick = volumes_->mount("B_STICK");
    fs::create_directories(fs::path(stick) / "PSP");
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    w->txtFolderPath()->setText(QString::fromStdString(Folder("Lib")));
    NextTo(w, 10);
    ASSERT_EQ(w->currentPage(), 10);
    SelectDrive(w->drvPSP(), stick);
    messages_.clear();

    volumes_->setHung(stick, true);
    QElapsedTimer took;
    took.start();
    Next(w);
    EXPECT_LT(took.elapsed(), guitest::kHeldMs);
    EXPECT_TRUE(w->finishing());
    EXPECT_TRUE(w->labWait()->isVisible());
    EXPECT_FALSE(w->cmdNext()->isEnabled());
    QTest::qWait(300);
    EXPECT_TRUE(w->finishing());
    EXPECT_TRUE(pf_.app.options.gFirstTime);

    volumes_->setHung(stick, false);
    QPointer<frmStartWizard> alive(w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive || !alive->finishing(); }, 10000));
    guitest::FlushDeletes();
    EXPECT_FALSE(alive);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(fs::exists(fs::path(stick) / kDataFileName));
    EXPECT_EQ(test::ReadWholeFile(fs::path(stick) / kSaveCacheName), kEmptySaveCache);
    EXPECT_FALSE(pf_.app.options.gFirstTime);
    ASSERT_NE(window(), nullptr);
    window()->tmrPSP()->stop();
}

// Nothing of an unfinished first run reaches db.xml: not the watch folder, not the items
// Create Database added, not after the seconds in which the running program's
// automatic save would have written them (its clock driven here), not at the close.
TEST_F(Wizard, ClosingBeforeTheEndEndsWithoutSaving)
{
    const std::string before = SavedDB();
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    NextTo(w, 3);
    const std::string watched = Folder("w");
    std::ofstream(fs::path(watched) / "song.mp3") << "no tag";
    ASSERT_TRUE(AddWatchFolder(pf_.app.gDBDoc, watched));
    LoadWatchFolders(pf_.app);
    NextTo(w, 4);
    w->cmdAddFiles()->click();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->cmdAddFiles()->isEnabled(); }, 10000));
    ASSERT_EQ(pf_.app.gDBDoc.GetDBItemsByType(5).size(), 1u);
    const auto t0 = AutoSave::Clock::now();
    for (int s = 0; s <= 6; ++s)
        pf_.app.autosave.tick(pf_.app, t0 + std::chrono::seconds(s));
    ASSERT_TRUE(pf_.app.jobs.waitIdle(std::chrono::seconds(20)));
    EXPECT_EQ(SavedDB(), before);

    w->close();
    guitest::FlushDeletes();
    EXPECT_EQ(quits_, 1);
    EXPECT_TRUE(pf_.app.closing);
    EXPECT_EQ(SavedDB(), before);
    EXPECT_EQ(host_.mainWindow(), nullptr);
}

// Each page and each set-up window renders with nothing overlapping. With
// KORVI_SCREENSHOT_DIR set, each is also saved there as a PNG to be looked at.
void Grab(QWidget* w, const QString& name)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 10000)) << name.toStdString();
    QTest::qWait(30);
    for (const std::string& p : guitest::LayoutProblems(w))
        ADD_FAILURE() << name.toStdString() << ": " << p;
    const QPixmap shot = w->grab();
    ASSERT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

TEST_F(Wizard, PagesAndSetUpWindowsRenderWithNothingOverlapping)
{
    const std::string stick = volumes_->mount("STICK");
    fs::create_directories(fs::path(stick) / "PSP");
    frmStartWizard* w = StartWizard();
    ASSERT_NE(w, nullptr);
    w->txtFolderPath()->setText(QString::fromStdString(Folder("Lib")));
    for (int page = 1; page <= frmStartWizard::kPages; ++page) {
        NextTo(w, page);
        ASSERT_EQ(w->currentPage(), page);
        Grab(w, QStringLiteral("frmStartWizard_page%1").arg(page));
    }
    auto* watch = new frmWatchFolders(pf_.app);
    Grab(watch, QStringLiteral("frmWatchFolders"));
    watch->close();
    auto* psp = new frmNewPSP(pf_.app);
    Grab(psp, QStringLiteral("frmNewPSP"));
    psp->close();
    auto* options = new frmOptions(pf_.app);
    for (int tab = 0; tab < 3; ++tab) {
        options->tbsOptions()->setCurrentIndex(tab);
        Grab(options, QStringLiteral("frmOptions_tab%1").arg(tab));
    }
    options->close();
}

} // namespace
} // namespace korvi
