// The main window's archive command: the dialog it asks with, the archives it takes by
// their names, and the library saved at exit.

#include "frm_main_fixture.h"

#include "controls/file_dialog.h"
#include "support/archive_builders.h"
#include "ui/dialogs/frm_inv_files.h"

#include <QAction>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;

class MainWindowArchive : public MainWindowTest {};

TEST_F(MainWindowArchive, AddsEachChosenArchiveByItsKind)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    pf_.app.options.gGroupZip = true;
    const fs::path holiday = pf_.dir.path() / "in" / "Holiday.ZIP";
    fs::create_directories(holiday.parent_path());
    test::WriteZip(holiday, {{"1.jpg", "one"}, {"2.jpg", "two"}, {"readme.txt", "text"}});
    const fs::path notRar = pf_.dir.write("in/broken.rar", "not an archive at all");
    const fs::path other = pf_.dir.write("in/more.7z", "7z");
    auto Q = [](const fs::path& p) { return QString::fromStdString(p.string()); };

    ScopedOpenFileAnswers dialog({{Q(holiday), Q(notRar), Q(other)}});
    w->menuAction("mnuAddZipFile")->trigger();
    // The imports run as jobs; meanwhile no scan or other adding can start.
    EXPECT_TRUE(w->ScanRunning());
    EXPECT_FALSE(w->menuAction("mnuBackScan")->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([w] { return !w->ScanRunning(); }, 10000));
    EXPECT_TRUE(w->menuAction("mnuBackScan")->isEnabled());
    ASSERT_EQ(dialog.requests().size(), 1u);
    const OpenFileRequest& req = dialog.requests().front();
    EXPECT_EQ(req.filter, QStringLiteral("Archive Files (*.zip *.rar)|*.zip;*.rar"));
    EXPECT_EQ(req.title, QStringLiteral("Select file(s) to add"));
    EXPECT_TRUE(req.multiSelect);

    // The RAR command words its failure; the 7z file is passed over without a word.
    EXPECT_EQ(messages_, std::vector<std::string>{notRar.string() + " is not RAR archive"});
    EXPECT_FALSE(host_.windows().invFilesIfLoaded());

    w->menuAction("mnuExit")->trigger();
    const std::string db = SavedDB();
    EXPECT_EQ(Count(db, "<type>1</type>"), 1); // the magazine
    EXPECT_EQ(Count(db, "<name>Holiday</name>"), 1);
    EXPECT_EQ(Count(db, (pf_.dir.path() / "Photos/Magazines/Holiday/1.jpg").string()), 1);
    EXPECT_TRUE(fs::is_regular_file(pf_.dir.path() / "Photos/Magazines/Holiday/2.jpg"));
    EXPECT_FALSE(fs::exists(pf_.dir.path() / "TEMPUNZIP"));
}

} // namespace
} // namespace korvi
