// The folder picker.

#include "controls/browse_folder.h"
#include "gui_test_util.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvi {
namespace {

// NormalizeFolderPath folds doubled separators and "." parts, drops a trailing separator except on
// the root, and turns an empty or blank string into empty. The path of a slash plus 259 letters
// checks that no length limit cuts a long folder.
TEST(BrowseFolder, ResultHasNoTrailingSeparatorExceptAtARoot)
{
    EXPECT_EQ(NormalizeFolderPath("/home/user/music/"), "/home/user/music");
    EXPECT_EQ(NormalizeFolderPath("/home//user/./music"), "/home/user/music");
    EXPECT_EQ(NormalizeFolderPath("/"), "/");
    EXPECT_EQ(NormalizeFolderPath(""), "");
    EXPECT_EQ(NormalizeFolderPath("   "), "");
    const QString longPath = "/" + QString(259, QLatin1Char('a'));
    EXPECT_EQ(NormalizeFolderPath(longPath + "/"), longPath); // returned whole
}

// Each BrowseFolder call takes the next scripted answer instead of opening a dialog, and the
// answer goes through the same normalizing: "/media/stick/" comes back without its slash. An empty
// answer reads as a cancel, and once the list is used up every call gives empty. Every call is
// still recorded as a request, the unanswered third included.
TEST(BrowseFolder, ScriptedAnswersAndRequests)
{
    ScopedBrowseFolderAnswers answers({"/media/stick/", ""});
    QWidget owner;
    EXPECT_EQ(BrowseFolder(&owner, "", "Select a folder"), "/media/stick");
    EXPECT_EQ(BrowseFolder(&owner, "/lib", "Select the homebrew folder"), "");       // cancel
    EXPECT_EQ(BrowseFolder(&owner, "", "Please select a folder:", false, true), ""); // used up
    ASSERT_EQ(answers.requests().size(), 3u);
    EXPECT_EQ(answers.requests()[0].owner, &owner);
    EXPECT_EQ(answers.requests()[0].title, "Select a folder");
    EXPECT_EQ(answers.requests()[1].startPath, "/lib");
    EXPECT_TRUE(answers.requests()[2].newStyle);
}

// CreateBrowseFolderDialog builds the dialog without showing it, so its settings can be read:
// folder mode each time, and ShowDirsOnly only while includeFiles is false.
TEST(BrowseFolder, PickerOpensOnTheStartFolderAndListsOnlyFolders)
{
    QTemporaryDir dir;
    BrowseFolderRequest req{nullptr, dir.path(), "Select the homebrew folder", false, false};
    auto dlg = CreateBrowseFolderDialog(req);
    EXPECT_EQ(dlg->windowTitle(), "Select the homebrew folder");
    EXPECT_EQ(dlg->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dlg->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());

    req.includeFiles = true;
    req.startPath.clear();
    dlg = CreateBrowseFolderDialog(req);
    EXPECT_FALSE(dlg->testOption(QFileDialog::ShowDirsOnly));
}

TEST(BrowseFolder, RealPickerReturnsTheChosenFolderOrEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Games"));
    const QString games = QDir(dir.path()).filePath("Games");

    // The handler runs once the picker shows as a modal. In folder mode, accepting takes the
    // dialog's current directory as the choice, so setDirectory picks Games.
    auto ran = guitest::WhenModalAppears([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        dlg->setDirectory(games);
        static_cast<QDialog*>(dlg)->accept(); // QFileDialog::accept, through the public slot
    });
    const QString chosen = BrowseFolder(nullptr, dir.path(), "Select a folder");
    EXPECT_TRUE(*ran);
    // Both sides go through canonicalPath, so a temporary folder reached through a link still
    // compares equal.
    EXPECT_EQ(QDir(chosen).canonicalPath(), QDir(games).canonicalPath());
    EXPECT_FALSE(chosen.endsWith('/'));

    ran =
        guitest::WhenModalAppears([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(BrowseFolder(nullptr, dir.path(), "Select a folder"), "");
    EXPECT_TRUE(*ran);
}

} // namespace
} // namespace korvi
