// The old-database window: its text, and what each button does to db.txt and db.xml
// before the program starts again.

#include "gui_test_util.h"
#include "support/program_folder.h"
#include "ui/dialogs/frm_db_convert.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::FlushDeletes;

// An old library in the old program's own bytes (Windows-1252, CR LF), with one line
// that stands before any section.
const char* const kOldLibrary = "stray=1\r\n[options]\r\nbfirsttime=0\r\nbdebuglog=1\r\n"
                                "[0]\r\nid=mu_a\r\ntype=5\r\nname=Caf\xE9 it's\r\n";

class DBConvertWindow : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Deleting through a null QPointer does nothing, so this removes only a window the test
        // left alive; FlushDeletes then runs while pf still exists, because the fields are
        // destroyed only after TearDown returns.
        delete window.data(); // a window still open
        FlushDeletes();
    }

    frmDBConvert* open()
    {
        // The old library is written before the window exists. The failure test rewrites db.txt
        // after opening and gets a different outcome, so the file is read again when a button is
        // clicked.
        pf.dir.write("db.txt", kOldLibrary);
        window = new frmDBConvert(pf.app);
        window->show();
        return window;
    }

    // The program counts as started once the host has recorded a showMainWindow call; only the
    // call's presence is checked, not how often it was made.
    bool started() const
    {
        const auto& calls = pf.host.calls;
        return std::find(calls.begin(), calls.end(), "showMainWindow") != calls.end();
    }

    test::ProgramFolder pf;
    QPointer<frmDBConvert> window;
};

TEST_F(DBConvertWindow, CaptionDescriptionAndButtons)
{
    frmDBConvert* w = open();
    EXPECT_EQ(w->windowTitle(), "Convert Old DB");
    EXPECT_EQ(w->labDesc()->text(),
              "Korvi has detected an older version of the Korvi DB.\n\n"
              "From V1.7 onwards, Korvi has changed to a newer, faster and more efficient DB "
              "structure\n\n"
              "You can either convert the old DB to the new format, preserving all the media, "
              "groups and metadata from it, or Korvi can create a clean DB to start afresh with"
              "\n\nWhat would you like Korvi to do?");
    EXPECT_EQ(w->labDesc()->parentWidget(), w->Frame1());
    EXPECT_EQ(w->pgbConvert()->value(), 0);
    EXPECT_EQ(w->cmdConvert()->text(), "Convert Old DB");
    EXPECT_EQ(w->cmdQuit()->text(), "Create New Blank DB");
    EXPECT_TRUE(guitest::LayoutProblems(w).empty());
}

TEST_F(DBConvertWindow, ConvertReplacesTheDatabaseDeletesTheOldFileAndStarts)
{
    QTest::mouseClick(open()->cmdConvert(), Qt::LeftButton);

    // Either the window deleted itself and the QPointer went null, or it still exists but reports
    // that it was unloaded.
    EXPECT_TRUE(!window || window->isUnloaded());
    EXPECT_FALSE(fs::exists(pf.dir / "db.txt"));
    ASSERT_TRUE(started());
    // Read as Windows-1252, the byte E9 is stored as the UTF-8 pair C3 A9, and the apostrophe
    // comes through unchanged.
    EXPECT_EQ(pf.app.gDBDoc.GetDBItemElement("mu_a", "name"), "Caf\xC3\xA9 it's");
    EXPECT_FALSE(pf.app.options.gFirstTime);
    // What the conversion noted reaches the run log of the new run.
    const std::string log = pf.readFile("RunLog.txt");
    EXPECT_NE(log.find("Line 1 skipped: it comes before the first section"), std::string::npos);
    EXPECT_NE(log.find("Old DB converted"), std::string::npos);
}

TEST_F(DBConvertWindow, BlankKeepsTheDatabaseThereDeletesTheOldFileAndStarts)
{
    // db.xml is read before the click so the test can show that the blank choice leaves its bytes
    // exactly as they were.
    const std::string before = pf.readFile("db.xml");
    QTest::mouseClick(open()->cmdQuit(), Qt::LeftButton);

    EXPECT_TRUE(!window || window->isUnloaded());
    EXPECT_FALSE(fs::exists(pf.dir / "db.txt"));
    ASSERT_TRUE(started());
    // The new run starts with zero items even though db.txt held one.
    EXPECT_EQ(pf.app.gDBDoc.itemCount(), 0u);
    EXPECT_EQ(pf.readFile("db.xml"), before);
}

TEST_F(DBConvertWindow, AFailedConversionSaysSoAndChangesNothing)
{
    const std::string before = pf.readFile("db.xml");
    frmDBConvert* w = open();
    // The file is rewritten after the window opened. With no section line at all, the conversion
    // fails; kOldLibrary's stray line is only skipped because sections follow it.
    pf.dir.write("db.txt", "no sections here\r\n");
    QTest::mouseClick(w->cmdConvert(), Qt::LeftButton);

    // A failure gives exactly one critical message, leaves the window up, does not start the
    // program, and leaves both files untouched.
    ASSERT_EQ(pf.host.messages.size(), 1u);
    EXPECT_EQ(pf.host.messages[0].icon, MsgIcon::Critical);
    EXPECT_NE(pf.host.messages[0].text.find("could not be converted"), std::string::npos);
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_FALSE(started());
    EXPECT_EQ(pf.readFile("db.txt"), "no sections here\r\n");
    EXPECT_EQ(pf.readFile("db.xml"), before);
}

} // namespace
} // namespace korvi
