// The main window's menus and the commands of the main window: Add Files, Add Demo, Exit and
// closing, the log and about windows; and the load's log lines.

#include "frm_main_fixture.h"

#include "controls/file_dialog.h"
#include "core/library/adding.h"
#include "ui/dialogs/frm_about.h"
#include "ui/dialogs/frm_error.h"
#include "ui/dialogs/frm_log.h"

#include <QAction>
#include <QImage>
#include <QKeySequence>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>

#include <filesystem>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;

// Builds media files under the test's program folder and formats paths the way the saved database
// stores them, so a test can count them in SavedDB().
class MainWindowCommands : public MainWindowTest {
protected:
    // A real picture file, and media files the adding takes by their extension.
    fs::path MakePhoto(const std::string& name)
    {
        // Every helper puts its file under media/; create_directories makes that folder on first
        // use and does nothing if it already exists.
        fs::path p = pf_.dir.path() / "media" / name;
        fs::create_directories(p.parent_path());
        QImage img(32, 24, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(img.save(QString::fromStdString(p.string()), "PNG"));
        return p;
    }
    fs::path MakeFile(const std::string& name, const std::string& content = "data")
    {
        // The content does not matter to these tests; only the name and its extension are looked
        // at.
        return pf_.dir.write("media/" + name, content);
    }
    static QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }
    // The path as the dialog gives it: absolute, without "." or ".." parts.
    static std::string Path(const fs::path& p)
    {
        // Wrapping the path in its tags makes Count match a whole element, so a path that is a
        // prefix of a longer one is not counted.
        return "<path>" + p.lexically_normal().string() + "</path>";
    }
};

// A caption as the menu shows it: without its mnemonic marker.
QString Shown(QString text)
{
    // Each & is replaced by the character after it. For example, "Add &File(s)..." becomes "Add
    // File(s)...", and "&&" becomes "&".
    return text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

// One expected menu action: its object name, its caption with the mnemonic removed, and whether it
// should be enabled.
struct MenuEntry {
    const char* name;
    const char* caption;
    bool enabled;
};

TEST_F(MainWindowCommands, MenusCarryTheirCaptionsAndOnlyBuiltCommandsAreEnabled)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    // Only mnuRename, mnuRename_Cat and mnuDelGroup_Cat are expected to be disabled; every other
    // entry in this table is enabled.
    const MenuEntry entries[] = {
        {"mnuFile", "File", true},
        {"mnuAdd", "Add to DB", true},
        {"mnuAddFile", "Add File(s)...", true},
        {"mnuAddZipFile", "Add Zip File...", true},
        {"mnuAddFolder", "Add Folder...", true},
        {"mnuAddGame", "Add Game Item", true},
        {"mnuAddHomebrew", "Add Homebrew...", true},
        {"mnuAddDemo", "Add Demo/Download", true},
        {"mnuWatchFolders", "Watch Folders...", true},
        {"mnuExit", "Exit", true},
        {"mnuView", "View", true},
        {"mnuShowLog", "Show Log Window", true},
        {"mnuTools", "Tools", true},
        {"mnuBackScan", "Scan for Media", true},
        {"mnuSetupPSP", "Modify / Setup PSP Settings...", true},
        {"mnuOptions", "Options...", true},
        {"mnuHelp", "Help", true},
        {"mnuAbout", "About Korvi", true},
        {"mnuAddToTransfer", "Add to Transfer List", true},
        {"mnuRename", "Rename", false},
        {"mnuThumbnail", "Assign Thumbnail", true},
        {"mnuMultiTag", "Edit Tag for All Items", true},
        {"mnuPhotoGroup", "Create Group", true},
        {"mnuPhotoAlbumGroup", "Photo Album", true},
        {"mnuPhotoMagazineGroup", "Magazine", true},
        {"mnuVideoGroup", "Group into new Video Series", true},
        {"mnuMusicGroup", "Group into new Playlist", true},
        {"mnuRemFromGroup", "Remove From Group", true},
        {"mnuRemoveTop", "Delete File", true},
        {"mnuRemoveDB", "from DB", true},
        {"mnuRemoveComp", "from Computer", true},
        {"mnuDelGroup", "Delete Group", true},
        {"mnuPSPDel", "Delete from PSP", true},
        {"mnuRename_Cat", "Rename...", false},
        {"mnuDelGroup_Cat", "Delete Group", false},
        {"mnuHBTransfer", "Add to Transfer List", true},
        {"mnuHBDel", "Delete Item", true},
    };
    for (const MenuEntry& e : entries) {
        SCOPED_TRACE(e.name);
        QAction* a = w->menuAction(QString::fromLatin1(e.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(Shown(a->text()), QString::fromLatin1(e.caption));
        EXPECT_EQ(a->isEnabled(), e.enabled);
        // No entry has a keyboard shortcut; menus are reached only through mnemonics.
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    // Separators are found by object name and checked only for being separators, not for their
    // position.
    for (const char* sep : {"mnuSep1", "mnuSep5", "mnuSep4", "mnuSep8", "mnuSep7", "mnuSep2",
                            "mnuSep3", "mnuSep6", "mnuSep10"}) {
        SCOPED_TRACE(sep);
        QAction* a = w->menuAction(QString::fromLatin1(sep));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isSeparator());
    }

    // The menu bar holds the four menus, in order; the pop-up menus are not in it.
    QStringList bar;
    // A menu bar's actions are its menus' own actions, so their texts are the menu titles.
    for (QAction* a : w->menuBar()->actions())
        bar << Shown(a->text());
    EXPECT_EQ(bar, (QStringList{"File", "View", "Tools", "Help"}));
    EXPECT_EQ(w->mnuRMB()->title(), QStringLiteral("grdItems RMB Menu"));
    EXPECT_EQ(w->mnuPSPRMB()->title(), QStringLiteral("grdItems PSPView RMB"));
    EXPECT_EQ(w->mnuCats()->title(), QStringLiteral("trvCat RMB Menu"));
    EXPECT_EQ(w->mnuHB()->title(), QStringLiteral("hbgHBItems RMB"));
    // The File menu in its order.
    QStringList file;
    for (QAction* a : w->menuAction("mnuFile")->menu()->actions())
        file << (a->isSeparator() ? QStringLiteral("-") : Shown(a->text()));
    EXPECT_EQ(file, (QStringList{"Add to DB", "-", "Watch Folders...", "-", "Exit"}));
}

TEST_F(MainWindowCommands, EveryMenuEntryHasItsOwnMnemonic)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    // The menu bar is checked together with every QMenu child, including the pop-up menus that are
    // not on the bar.
    std::vector<QWidget*> menus{w->menuBar()};
    for (QMenu* m : w->findChildren<QMenu*>())
        menus.push_back(m);
    for (QWidget* menu : menus) {
        SCOPED_TRACE(menu->objectName().toStdString());
        QList<QKeySequence> keys;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            SCOPED_TRACE(a->objectName().toStdString());
            // mnemonic() gives the Alt+letter key for the & in the text, or an empty sequence when
            // there is none. The keys list is rebuilt for each menu, so a letter may repeat across
            // menus but not within one.
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(key.isEmpty());
            EXPECT_FALSE(keys.contains(key));
            keys << key;
        }
    }
}

TEST_F(MainWindowCommands, MenusOpenAndRunFromTheKeyboard)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    // Key events go to the active window, so the test waits until this window is active before
    // sending Alt+F.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QMenu* file = w->menuAction("mnuFile")->menu();
    // Menus pop up asynchronously, so QTRY_VERIFY polls until the menu shows.
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(file->isVisible());
    QTest::keyClick(file, Qt::Key_Escape);
    QTRY_VERIFY(!file->isVisible());

    // Alt+V, then S: the View menu's Show Log Window.
    QMenu* view = w->menuAction("mnuView")->menu();
    QTest::keyClick(w, Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(view->isVisible());
    // S is the mnemonic of Show Log Window inside View; choosing it closes the menu, which the
    // last check confirms.
    QTest::keyClick(view, Qt::Key_S);
    QTRY_VERIFY(host_.windows().logIfLoaded() && host_.windows().logIfLoaded()->isVisible());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MainWindowCommands, AddFilesPutsThePickedFilesIntoTheDatabase)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const fs::path photo = MakePhoto("Beach.png");
    // A real tagged MP3 is used when the fixtures exist; otherwise a dummy file with the .mp3
    // extension stands in, and both are expected to be added by extension.
    const fs::path song = test::HaveFixtures()
                              ? test::FixturesDir() / "id3" / "id3v1v2-combined.mp3"
                              : MakeFile("Song.mp3");
    const fs::path clip = MakeFile("Clip.mp4");
    const fs::path notes = MakeFile("notes.txt");

    // Each inner list answers one dialog request in turn; here a single request returns four
    // files.
    ScopedOpenFileAnswers dialog({{Q(photo), Q(song), Q(clip), Q(notes)}});
    w->menuAction("mnuAddFile")->trigger();

    // One multi-selection request with the filter of the supported extensions.
    ASSERT_EQ(dialog.requests().size(), 1u);
    const OpenFileRequest& req = dialog.requests().front();
    EXPECT_EQ(req.owner, w);
    EXPECT_EQ(req.title, QStringLiteral("Select file(s) to add"));
    EXPECT_TRUE(req.multiSelect);
    // filterIndex 1 picks the first description and pattern pair, "All Supported Files".
    EXPECT_EQ(req.filterIndex, 1);
    // The filter alternates descriptions and pattern lists separated by |, with each pattern list
    // ending in ;.
    EXPECT_EQ(req.filter,
              QStringLiteral("All Supported Files|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff;"
                             "*.mp3;*.wma;*.m4a;*.wav;*.mp4;|Photo Files|*.jpg;*.jpeg;*.png;"
                             "*.bmp;*.gif;*.tif;*.tiff;|Music Files|*.mp3;*.wma;*.m4a;*.wav;|"
                             "Video Files|*.mp4;"));

    // The unsupported file is reported under "not compatible", once the files are read.
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    const QList<frmError*> errors = host_.windows().errorWindows();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front()->items(), QStringList{Q(notes)});

    // Exit saves the database.
    w->menuAction("mnuExit")->trigger();
    // quits_ counts shutdowns; Exit must run exactly one.
    EXPECT_EQ(quits_, 1);
    const std::string db = SavedDB();
    EXPECT_EQ(Count(db, Path(photo)), 1);
    EXPECT_EQ(Count(db, Path(song)), 1);
    EXPECT_EQ(Count(db, Path(clip)), 1);
    EXPECT_EQ(Count(db, Path(notes)), 0);
    // notes.txt is absent, so the three remaining files give three items, each with a different
    // type number.
    EXPECT_EQ(Count(db, "<dbitem>"), 3);
    EXPECT_EQ(Count(db, "<type>0</type>"), 1);
    EXPECT_EQ(Count(db, "<type>5</type>"), 1);
    EXPECT_EQ(Count(db, "<type>3</type>"), 1);
}

TEST_F(MainWindowCommands, CancelledDialogsChangeNothing)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    // Add File gets an empty answer, which is a cancel, and Add Demo gets a whitespace-only path;
    // neither may add an item or show an error or message.
    ScopedOpenFileAnswers dialog({{}, {QStringLiteral("  ")}});
    w->menuAction("mnuAddFile")->trigger();
    w->menuAction("mnuAddDemo")->trigger();
    EXPECT_EQ(dialog.requests().size(), 2u);
    EXPECT_TRUE(host_.windows().errorWindows().isEmpty());
    EXPECT_TRUE(messages_.empty());
    w->close();
    // Closing still saves, and the saved database holds no item.
    EXPECT_EQ(Count(SavedDB(), "<dbitem>"), 0);
}

TEST_F(MainWindowCommands, AddDemoAddsOneEbootAsADemo)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const fs::path fixture =
        test::FixturesDir() / "psp" / "PSP" / "GAME" / "HELLOPSP" / "EBOOT.PBP";
    const fs::path eboot =
        fs::exists(fixture) ? fixture : MakeFile("demo/EBOOT.PBP", std::string("\0PBP", 4));

    ScopedOpenFileAnswers dialog({{Q(eboot)}});
    w->menuAction("mnuAddDemo")->trigger();
    ASSERT_EQ(dialog.requests().size(), 1u);
    const OpenFileRequest& req = dialog.requests().front();
    EXPECT_EQ(req.filter, QStringLiteral("EBOOT Files (*.pbp)|*.pbp"));
    EXPECT_EQ(req.title, QStringLiteral("Select EBOOT demo file"));
    // Add Demo asks for a single file only.
    EXPECT_FALSE(req.multiSelect);
    EXPECT_EQ(req.owner, w);
    // The file is read by a job.
    EXPECT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));

    w->close();
    const std::string db = SavedDB();
    EXPECT_EQ(Count(db, Path(eboot)), 1);
    EXPECT_EQ(Count(db, "<type>11</type>"), 1);
}

TEST_F(MainWindowCommands, ClosingTheWindowSavesAndClosesOnce)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    const fs::path photo = MakePhoto("Once.png");
    // The file is added directly, without a dialog, so the save at close has one known path to
    // count.
    ASSERT_NE(AddFileToDB(pf_.app, photo.string()), kRefused);
    w->menuAction("mnuShowLog")->trigger();
    ASSERT_TRUE(host_.windows().logIfLoaded());

    // Closing through the close box runs the same shutdown as Exit and unloads the log window with
    // it.
    w->close(); // the close box
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(quits_, 1);
    EXPECT_FALSE(host_.windows().logIfLoaded()); // the log window went with it
    EXPECT_EQ(Count(SavedDB(), Path(photo)), 1);

    // Exit afterwards, or a second close, does not run the shut-down again.
    w->mnuExit_Click();
    w->close();
    CloseApp(pf_.app, true);
    EXPECT_EQ(quits_, 1);

    const std::string log = Log();
    // Each shutdown step is logged once, including the 46-dash rule and the closing line.
    EXPECT_EQ(Count(log, "\tCLOSE APP\tOptions Saved"), 1);
    EXPECT_EQ(Count(log, "\tCLOSE APP\tDB Saved"), 1);
    EXPECT_EQ(Count(log, "\tCLOSE APP\tFileSystemObject Released"), 1);
    EXPECT_EQ(Count(log, "\tCLOSE APP\tDB Released"), 1);
    EXPECT_EQ(Count(log, "\tCLOSE APP\tAll Forms Unloaded"), 1);
    EXPECT_EQ(Count(log, "\t\t" + std::string(46, '-')), 1);
    EXPECT_EQ(Count(log, "\t\tKorvi Closed at "), 1);
}

TEST_F(MainWindowCommands, ExitClosesTheWindowAndSavesOnce)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->menuAction("mnuExit")->trigger();
    EXPECT_EQ(quits_, 1);
    EXPECT_FALSE(w->isVisible()); // unloaded with every other window
    EXPECT_FALSE(w->tmrPSP()->isActive());
    EXPECT_FALSE(w->tmrBack()->isActive());
    // During shutdown the window's close is reached again and must return without a second
    // shutdown.
    w->close(); // the window's own close during shut-down comes back and returns
    EXPECT_EQ(quits_, 1);
    EXPECT_EQ(Count(Log(), "\tCLOSE APP\tDB Saved"), 1);
    EXPECT_EQ(Count(Log(), "\t\tKorvi Closed at "), 1);
}

TEST_F(MainWindowCommands, TheLoadWritesItsLogLinesInOrder)
{
    ASSERT_NE(Start(), nullptr);
    const std::string log = Log();
    // at moves to each match, so every following line must appear at or after the previous one;
    // this checks the order as well as presence.
    std::size_t at = 0;
    for (const char* line :
         {"\tLOAD\tLoading Main Form", "\tMAIN WINDOW\tStyle Applied", "\tMAIN WINDOW\tTimer Setup",
          "\tMAIN WINDOW\tCategories Setup", "\tMAIN WINDOW\tCategories Refreshed",
          "\tLOAD\tKorvi Loaded Successfully"}) {
        SCOPED_TRACE(line);
        const std::size_t p = log.find(line, at);
        ASSERT_NE(p, std::string::npos);
        at = p;
    }
    // No device: nothing about one.
    EXPECT_EQ(Count(log, "\tPSP\t"), 0);
}

TEST_F(MainWindowCommands, ShowLogAndAboutShowTheirSingleWindows)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    // Triggered twice to show that a second trigger reuses the single log window.
    w->menuAction("mnuShowLog")->trigger();
    w->menuAction("mnuShowLog")->trigger();
    QPointer<frmLog> log = host_.windows().logIfLoaded();
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->isVisible());
    w->menuAction("mnuAbout")->trigger();
    QPointer<frmAbout> about = host_.windows().aboutIfLoaded();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    // Neither the log nor the about window is a child of the main window; each is a separate
    // top-level window.
    EXPECT_EQ(w->findChildren<frmLog*>().size() + w->findChildren<frmAbout*>().size(), 0);
}

TEST_F(MainWindowCommands, LogWindowShowsTheLinesWrittenWhileItIsOpen)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    // This line is written before the window opens, so the window must not show it.
    WriteLog(pf_.app, "before the window", "Test");
    w->menuAction("mnuShowLog")->trigger();
    QPointer<frmLog> log = host_.windows().logIfLoaded();
    ASSERT_TRUE(log);
    // The lambda captures log by reference, so after log is reassigned below it reads the new
    // window's list.
    auto lines = [&] {
        QStringList out;
        for (int i = 0; i < log->lstLog()->count(); ++i)
            out << log->lstLog()->item(i)->text();
        return out;
    };
    EXPECT_TRUE(lines().isEmpty());

    WriteLog(pf_.app, "first", "Test");
    WriteLog(pf_.app, "second", "Other");
    ASSERT_EQ(lines().size(), 2);
    // The category is written in upper case: "Test" becomes "TEST".
    EXPECT_TRUE(lines()[0].endsWith(QStringLiteral("\tTEST\tfirst")));
    EXPECT_TRUE(lines()[1].endsWith(QStringLiteral("\tOTHER\tsecond")));
    // The list shows the lines exactly as the file has them.
    EXPECT_NE(Log().find(lines()[1].toStdString() + "\r\n"), std::string::npos);

    // Clear empties the list only; later lines appear again.
    log->cmdClear()->click();
    EXPECT_EQ(log->lstLog()->count(), 0);
    WriteLog(pf_.app, "third", "Test");
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines()[0].endsWith(QStringLiteral("\tTEST\tthird")));
    EXPECT_NE(Log().find("\tTEST\tfirst"), std::string::npos);

    // Closed and opened again: a fresh, empty window that follows the log once.
    log->close();
    // The window is deleted on close; QTRY_VERIFY waits until the QPointer reads null.
    QTRY_VERIFY(!log);
    WriteLog(pf_.app, "while closed", "Test");
    w->menuAction("mnuShowLog")->trigger();
    // A second trigger must not create another window.
    w->menuAction("mnuShowLog")->trigger();
    log = host_.windows().logIfLoaded();
    ASSERT_TRUE(log);
    EXPECT_TRUE(lines().isEmpty());
    WriteLog(pf_.app, "fourth", "Test");
    // "fourth" shows up once, so the reopened window is attached to the log a single time.
    EXPECT_EQ(lines().size(), 1);
}

} // namespace
} // namespace korvi
