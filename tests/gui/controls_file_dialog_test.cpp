// The open-file dialog adapter: filter translation, case-blind matching,
// single and multiple choice, cancel, and the scripting hook.

#include "controls/file_dialog.h"
#include "gui_test_util.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvi {
namespace {

// Creates or truncates the file with one byte in it. ASSERT_TRUE here returns only from this
// helper, not from the calling test.
void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// One row of the translation table: a filter string in the "|" format and the items
// ParseDialogFilter must return for it, in order.
struct FilterCase {
    const char* filter;
    std::vector<FileFilterItem> items;
};

TEST(OpenFileFilter, TranslationTable)
{
    // A trailing ";" after the last pattern adds no empty pattern. A description may carry its own
    // bracketed pattern text, which stays part of the description.
    const FilterCase cases[] = {
        {"EBOOT Files (*.pbp)|*.pbp", {{"EBOOT Files (*.pbp)", {"*.pbp"}}}},
        {"Archive Files (*.zip *.rar)|*.zip;*.rar",
         {{"Archive Files (*.zip *.rar)", {"*.zip", "*.rar"}}}},
        {"Supported Picture Files|*.jpg;*.png;*.thm;",
         {{"Supported Picture Files", {"*.jpg", "*.png", "*.thm"}}}},
        {"All Supported Files|*.jpg;*.mp3;|Photo Files|*.jpg;|Music Files|*.mp3;|Video Files|",
         {{"All Supported Files", {"*.jpg", "*.mp3"}},
          {"Photo Files", {"*.jpg"}},
          {"Music Files", {"*.mp3"}}}}, // an empty pattern list ends the list
        // A ":" splits as "|" does: "Notes: text" becomes two items.
        {"Notes: text|*.txt|Docs|*.doc", {{"Notes", {"text"}}, {"*.txt", {"Docs"}}}},
        // An empty description ends the list, as a double NUL does.
        {"A|*.a||B|*.b", {{"A", {"*.a"}}}},
        {"", {}},
        // A description without patterns is not an item.
        {"Lonely", {}},
    };
    for (const FilterCase& c : cases) {
        // Only the item count, descriptions and patterns are compared. fromLatin1 is enough
        // because every case is plain ASCII.
        const auto items = ParseDialogFilter(QString::fromLatin1(c.filter));
        ASSERT_EQ(items.size(), c.items.size()) << c.filter;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].description, c.items[i].description) << c.filter;
            EXPECT_EQ(items[i].patterns, c.items[i].patterns) << c.filter;
        }
    }
}

TEST(OpenFileFilter, QtNameFiltersCarryCaseBlindPatterns)
{
    // Each letter becomes a bracket of its lower and upper case, digits stay as they are, and text
    // already in brackets is copied unchanged.
    EXPECT_EQ(CaseBlindPattern("*.pbp"), "*.[pP][bB][pP]");
    EXPECT_EQ(CaseBlindPattern("*.mp4"), "*.[mM][pP]4");
    EXPECT_EQ(CaseBlindPattern("[ab].x"), "[ab].[xX]");
    // A Qt name filter is the description followed by the case-blind patterns, space-separated in
    // brackets. An item with no patterns drops out of the list, while QtNameFilter on its own
    // falls back to "*".
    EXPECT_EQ(QtNameFilters("EBOOT Files (*.pbp)|*.pbp"),
              QStringList{"EBOOT Files (*.pbp) (*.[pP][bB][pP])"});
    EXPECT_EQ(QtNameFilters("Archive Files (*.zip *.rar)|*.zip;*.rar"),
              QStringList{"Archive Files (*.zip *.rar) (*.[zZ][iI][pP] *.[rR][aA][rR])"});
    EXPECT_EQ(QtNameFilters("Video Files|"), QStringList{});
    EXPECT_EQ(QtNameFilter({"Anything", {}}), "Anything (*)");
}

// FilterMatches needs the whole name to match, so an extra suffix such as ".bak" fails. Any one of
// an item's patterns is enough.
TEST(OpenFileFilter, MatchingIgnoresLetterCase)
{
    const FileFilterItem eboot{"EBOOT Files (*.pbp)", {"*.pbp"}};
    EXPECT_TRUE(FilterMatches(eboot, "EBOOT.PBP"));
    EXPECT_TRUE(FilterMatches(eboot, "eboot.pbp"));
    EXPECT_TRUE(FilterMatches(eboot, "Eboot.Pbp"));
    EXPECT_FALSE(FilterMatches(eboot, "EBOOT.PBP.bak"));
    EXPECT_FALSE(FilterMatches(eboot, "param.sfo"));
    const FileFilterItem music{"Music Files", {"*.mp3", "*.m4a"}};
    EXPECT_TRUE(FilterMatches(music, "Song.MP3"));
    EXPECT_TRUE(FilterMatches(music, "x.M4A"));
    EXPECT_FALSE(FilterMatches(music, "x.wav"));

    // The translated patterns match without any case folding by the matcher, so a native
    // dialog that compares case-sensitively finds EBOOT.PBP too.
    const QRegularExpression strict(
        QRegularExpression::wildcardToRegularExpression(CaseBlindPattern("*.pbp")));
    // wildcardToRegularExpression gives an anchored, case-sensitive pattern, so only the bracket
    // classes let both cases match.
    EXPECT_TRUE(strict.match("EBOOT.PBP").hasMatch());
    EXPECT_TRUE(strict.match("eboot.pbp").hasMatch());
    EXPECT_FALSE(strict.match("eboot.pbx").hasMatch());
}

TEST(OpenFileFilter, BuiltFiltersOfTheCallers)
{
    // The add-files filter puts an all-supported item first, with photo, music and video patterns
    // in that order, then one item per kind. The thumbnail filter adds *.thm after the given
    // extensions.
    EXPECT_EQ(BuildAddFilesFilter({"jpg", "png"}, {"mp3"}, {"mp4", "avi"}),
              "All Supported Files|*.jpg;*.png;*.mp3;*.mp4;*.avi;"
              "|Photo Files|*.jpg;*.png;|Music Files|*.mp3;|Video Files|*.mp4;*.avi;");
    EXPECT_EQ(BuildThumbnailFilter({"jpg", "bmp"}), "Supported Picture Files|*.jpg;*.bmp;*.thm;");
    // Parsing the built filter gives back four items, the first holding every pattern.
    const auto items = ParseDialogFilter(BuildAddFilesFilter({"jpg"}, {"mp3"}, {"mp4"}));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].patterns, (QStringList{"*.jpg", "*.mp3", "*.mp4"}));
}

// CreateOpenFileDialog only builds the dialog, so its settings can be read. multiSelect picks
// ExistingFiles or ExistingFile, and filterIndex counts from one, so 3 selects the third item,
// Music Files.
TEST(OpenFileDialog, DialogIsSetUpFromTheRequest)
{
    QTemporaryDir dir;
    OpenFileRequest req;
    req.filter = BuildAddFilesFilter({"jpg"}, {"mp3"}, {"mp4"});
    req.title = "Select file(s) to add";
    req.multiSelect = true;
    req.initDir = dir.path();
    auto dlg = CreateOpenFileDialog(req);
    EXPECT_EQ(dlg->windowTitle(), "Select file(s) to add");
    EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dlg->nameFilters().size(), 4);
    // The dialog shows descriptions only.
    EXPECT_EQ(dlg->selectedNameFilter(), "All Supported Files");
    EXPECT_TRUE(dlg->testOption(QFileDialog::HideNameFilterDetails));
    EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());

    req.multiSelect = false;
    req.filterIndex = 3;
    dlg = CreateOpenFileDialog(req);
    EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dlg->selectedNameFilter(), "Music Files");
}

TEST(OpenFileDialog, QtDialogListsUpperCaseFilesUnderLowerCasePatterns)
{
    QTemporaryDir dir;
    Touch(dir.filePath("EBOOT.PBP"));
    Touch(dir.filePath("other.pbp"));
    Touch(dir.filePath("notes.txt"));
    OpenFileRequest req;
    req.filter = kDemoFilter;
    req.title = "Select EBOOT demo file";
    req.initDir = dir.path();
    auto dlg = CreateOpenFileDialog(req);
    // Qt's own dialog is forced so its QFileSystemModel can be found as a child.
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    auto* model = dlg->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    // The model reads the folder on a thread of its own; once it says the folder is
    // read, every file of it is in the model, the ones the filter leaves out included.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    const auto folderRead = [&] {
        return std::any_of(loaded.begin(), loaded.end(), [&](const QList<QVariant>& args) {
            return QDir(args.at(0).toString()) == QDir(dir.path());
        });
    };

    // Only enabled rows count as listed, since rows the filter leaves out can still be present.
    // Sorting removes the order in which the model's thread added them.
    auto listed = [&] {
        QStringList names;
        const QModelIndex root = model->index(dir.path());
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex i = model->index(r, 0, root);
            if (i.flags() & Qt::ItemIsEnabled)
                names << i.data().toString();
        }
        names.sort();
        return names;
    };
    // Two rows alone could show before the folder is fully read. With directoryLoaded as well,
    // notes.txt has had its chance to appear, so its absence below means the filter excluded it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() >= 2 && folderRead(); }, 10000));
    EXPECT_EQ(listed(), (QStringList{"EBOOT.PBP", "other.pbp"}));
}

// The dialog opens on initDir, so typing the bare name chooses EBOOT.PBP there. The result is the
// full path with native separators, and a rejected dialog gives an empty list.
TEST(OpenFileDialog, RealDialogReturnsFullPathsAndEmptyOnCancel)
{
    QTemporaryDir dir;
    Touch(dir.filePath("EBOOT.PBP"));
    OpenFileRequest req;
    req.filter = kDemoFilter;
    req.initDir = dir.path();

    const QString wanted = dir.filePath("EBOOT.PBP");
    auto ran = guitest::WhenModalAppears([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        // Typed into the name field, as a user would (selectFile does not write it while
        // the field has the focus).
        if (auto* name = dlg->findChild<QLineEdit*>("fileNameEdit"))
            name->setText("EBOOT.PBP");
        else
            dlg->selectFile(wanted);
        static_cast<QDialog*>(dlg)->accept(); // QFileDialog::accept, through the public slot
    });
    const QStringList chosen = VBGetOpenFileName(req);
    EXPECT_TRUE(*ran);
    EXPECT_EQ(chosen, QStringList{QDir::toNativeSeparators(wanted)});

    ran =
        guitest::WhenModalAppears([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_TRUE(VBGetOpenFileName(req).isEmpty());
    EXPECT_TRUE(*ran);
}

TEST(OpenFileDialog, NextDialogWithoutStartFolderOpensWhereTheLastFileWasChosen)
{
    QTemporaryDir dir;
    Touch(dir.filePath("EBOOT.PBP"));
    const QString wanted = dir.filePath("EBOOT.PBP");
    OpenFileRequest req;
    req.filter = kDemoFilter;

    // The whole path typed into the name field: the dialog never shows the folder.
    auto ran = guitest::WhenModalAppears([&](QWidget* modal) {
        auto* dlg = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dlg, nullptr);
        auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(wanted);
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(VBGetOpenFileName(req), QStringList{QDir::toNativeSeparators(wanted)});
    EXPECT_TRUE(*ran);

    // After a file is chosen, a request without initDir opens in that file's folder. Canonical
    // paths make a temporary folder reached through a link compare equal.
    const QString expected = QFileInfo(dir.path()).canonicalFilePath();
    EXPECT_EQ(QFileInfo(CreateOpenFileDialog(req)->directory().path()).canonicalFilePath(),
              expected);
    // A start folder of the caller's still wins.
    QTemporaryDir other;
    req.initDir = other.path();
    EXPECT_EQ(QFileInfo(CreateOpenFileDialog(req)->directory().path()).canonicalFilePath(),
              QFileInfo(other.path()).canonicalFilePath());
}

// Each call takes the next scripted list. The third call finds none left and returns empty as a
// cancel, yet it is still recorded, so three requests are seen.
TEST(OpenFileDialog, ScriptedAnswersStandInForTheDialog)
{
    ScopedOpenFileAnswers answers({{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}, {"/m/one.mp3"}});
    OpenFileRequest multi;
    multi.filter = "Music Files|*.mp3;";
    multi.title = "Select file(s) to add";
    multi.multiSelect = true;
    EXPECT_EQ(VBGetOpenFileName(multi), (QStringList{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    EXPECT_EQ(VBGetOpenFileName(multi), QStringList{"/m/one.mp3"});
    EXPECT_TRUE(VBGetOpenFileName(multi).isEmpty()); // answers used up: cancel
    ASSERT_EQ(answers.requests().size(), 3u);
    EXPECT_EQ(answers.requests()[0].title, "Select file(s) to add");
    EXPECT_TRUE(answers.requests()[0].multiSelect);

    // push adds another answer to the running script. A request without multiSelect gets only the
    // first path of it.
    answers.push({"/x/1.pbp", "/x/2.pbp"});
    OpenFileRequest single;
    single.filter = kDemoFilter;
    EXPECT_EQ(VBGetOpenFileName(single), QStringList{"/x/1.pbp"}); // one choice only
}

// Script objects nest: the inner one answers while it lives, and its end brings back the outer
// one, which still holds its own unused answer.
TEST(OpenFileDialog, HookIsRestoredWhenTheScriptEnds)
{
    {
        ScopedOpenFileAnswers outer({{"/outer"}});
        {
            ScopedOpenFileAnswers inner({{"/inner"}});
            EXPECT_EQ(VBGetOpenFileName({}), QStringList{"/inner"});
        }
        EXPECT_EQ(VBGetOpenFileName({}), QStringList{"/outer"});
    }
    EXPECT_FALSE(SetOpenFileHook({})); // nothing left behind
}

} // namespace
} // namespace korvi
