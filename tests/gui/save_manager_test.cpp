// The save-data manager on a fake stick: both lists drawn, expanding, scrolling, the row
// menus, drops across, deleting with Yes and No, the copy window, and a screenshot of
// the fixture saves checked by its pixels.

#include "controls/elided_label.h"
#include "controls/twips.h"
#include "gui_test_util.h"
#include "saves/library_saves.h"
#include "saves/save_stick.h"
#include "saves/view/frm_copy_save.h"
#include "saves/view/save_list_panel.h"
#include "saves/view/save_manager.h"
#include "ui/dialogs/qt_host.h"
#include "ui/host/job_poster.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using test::TreeContent;

class SaveManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::HaveFixtures())
            GTEST_SKIP() << "no fixtures at " << test::FixturesDir();
        pf.load();
        pf.app.host = &host;
        host.setMessageBoxHook([this](const MessageBoxRequest& r) {
            messages.push_back(r.text);
            titles.push_back(r.title);
            defaults.push_back(r.defaultAnswer);
            copyWindowShownAtQuestion.push_back(view && view->copyWindow()->isVisible());
            if (answers.empty())
                return r.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::OK;
            MsgAnswer a = answers.front();
            answers.pop_front();
            return a;
        });
        stick = std::make_unique<test::SaveStick>(pf.app, pf.dir.path());
        ASSERT_TRUE(stick->connected);
        stick->putFixtureSaves();
        // The commands run as jobs whose results come back through the event loop.
        PostJobsToEventLoop(pf.app.jobs);
        view = std::make_unique<SaveManager>(pf.app);
        view->resize(900, 500);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    void TearDown() override { view.reset(); }

    void Load()
    {
        view->LoadLocalSaves();
        bool loaded = false;
        view->LoadPSPSaves({}, [&loaded] { loaded = true; });
        ASSERT_TRUE(QTest::qWaitFor([&loaded] { return loaded; }, 20000));
        view->RefreshAll();
    }

    // The row of a side whose title is `title`; -1 when none.
    static int RowOf(SaveListPanel* panel, const QString& title)
    {
        for (int n = 0; n < panel->rowCount(); ++n) {
            if (panel->rowTitle(n) == title)
                return n;
        }
        return -1;
    }
    static std::vector<QString> Titles(SaveListPanel* panel)
    {
        std::vector<QString> out;
        for (int n = 0; n < panel->rowCount(); ++n)
            out.push_back(panel->rowTitle(n));
        return out;
    }
    static void ClickExpand(SaveListPanel* panel, const QString& game)
    {
        const int n = RowOf(panel, game);
        ASSERT_GE(n, 0) << game.toStdString();
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->expandBoxRect(n).center());
    }
    // Opens the row menu of the save titled `title` and triggers one of its entries.
    void Command(SaveListPanel* panel, const QString& title, QAction* action)
    {
        const int n = RowOf(panel, title);
        ASSERT_GE(n, 0) << title.toStdString();
        QTest::mouseClick(panel, Qt::RightButton, {}, panel->rowRect(n).center());
        QMenu* menu = panel == view->picLocal() ? view->mnuLocalRMB() : view->mnuPSPRMB();
        ASSERT_TRUE(menu->isVisible());
        menu->hide();
        action->trigger();
    }

    static bool Drop(QWidget* target, int fromSide, const std::string& path)
    {
        std::unique_ptr<QMimeData> data(SaveManager::SaveMimeData(fromSide, path));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    bool WaitJob()
    {
        if (!view->busy())
            return true;
        QSignalSpy done(view.get(), &SaveManager::jobFinished);
        return done.wait(20000);
    }

    static bool WaitPictures(SaveListPanel* panel)
    {
        if (!panel->pictures().pending())
            return true;
        QSignalSpy loaded(&panel->pictures(), &SavePictureLoader::loaded);
        return loaded.wait(10000);
    }

    fs::path StickFolder(const char* name) const { return stick->saveData / name; }

    test::ProgramFolder pf;
    QtHost host;
    std::vector<std::string> messages, titles;
    std::vector<std::optional<MsgAnswer>> defaults; // each box's Enter button
    std::vector<bool> copyWindowShownAtQuestion;
    std::deque<MsgAnswer> answers;
    std::unique_ptr<test::SaveStick> stick;
    std::unique_ptr<SaveManager> view;
};

// Where the copy window was each time it was shown, and the save it named.
class ShowRecorder : public QObject {
public:
    explicit ShowRecorder(frmCopySave* w) : w_(w) { w->installEventFilter(this); }
    struct Shown {
        QRect frame;
        QString file;
    };
    std::vector<Shown> shows;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == w_ && e->type() == QEvent::Show)
            shows.push_back({w_->frameGeometry(), w_->labFile()->text()});
        return false;
    }

private:
    frmCopySave* w_;
};

const QString kDiva = QString::fromUtf8("初音ミク -Project DIVA- 2nd");
const QString kDivaTitle = QString::fromUtf8("システムデータ");

TEST_F(SaveManagerTest, BothListsShowTheirGamesAndExpandToTheirSaves)
{
    Load();
    // The library is empty: no row at all. The stick lists its three games, collapsed.
    EXPECT_EQ(view->picLocal()->rowCount(), 0);
    EXPECT_FALSE(view->labNoPSP()->isVisible());
    SaveListPanel* psp = view->picPSP();
    const std::vector<QString> rows = Titles(psp);
    const std::set<QString> games(rows.begin(), rows.end());
    EXPECT_EQ(games, (std::set<QString>{QStringLiteral("PATAPON"), kDiva,
                                        QStringLiteral("Silent Hill: Shattered Memories")}));
    for (int n = 0; n < psp->rowCount(); ++n)
        EXPECT_TRUE(psp->isGameRow(n));

    ClickExpand(psp, kDiva);
    const int game = RowOf(psp, kDiva);
    ASSERT_EQ(psp->rowCount(), 4);
    ASSERT_FALSE(psp->isGameRow(game + 1));
    EXPECT_EQ(psp->rowTitle(game + 1), kDivaTitle);
    EXPECT_EQ(psp->rowDetail(game + 1), QString::fromUtf8(" 46時間 4分40秒"));
    EXPECT_TRUE(psp->gameOf(game).Expanded);
    EXPECT_TRUE(view->pspGames()[static_cast<std::size_t>(psp->row(game).game)].Expanded);
    ClickExpand(psp, kDiva);
    EXPECT_EQ(psp->rowCount(), 3);

    // A detail with "^" is drawn on two lines.
    const fs::path folder = stick->saves / "Lib" / "Two lines";
    test::WriteSave(folder, {"Lib", "Split", "first^second", "LIB000001"});
    AddSaveToDB(pf.app, folder.string());
    view->LoadLocalSaves();
    view->RefreshLocal();
    ClickExpand(view->picLocal(), QStringLiteral("Lib"));
    SaveListPanel* local = view->picLocal();
    ASSERT_EQ(local->rowCount(), 2);
    EXPECT_EQ(local->rowDetail(1), QStringLiteral("first\r\nsecond"));
    QFont small(QStringLiteral("Verdana"));
    small.setPointSizeF(6.75);
    EXPECT_EQ(local->detailRect(1).height(), 2 * QFontMetrics(small).lineSpacing());

    // Without a stick the device side says so and lists nothing.
    pf.app.device.gPSPConnected = false;
    view->RefreshPSP();
    EXPECT_EQ(psp->rowCount(), 0);
    ASSERT_TRUE(view->labNoPSP()->isVisible());
    EXPECT_EQ(view->labNoPSP()->text(), QStringLiteral("No PSP Connected"));
    EXPECT_EQ(view->labNoPSP()->geometry().center().x(), psp->rect().center().x());
}

// A save's detail is drawn one line per line of its text, whether the lines end with
// CR LF, with a bare LF or at a "^".
TEST(SaveListPanelDetail, EveryLineOfTheDetailIsDrawn)
{
    const char* const details[] = {"one\ntwo\nthree", "one\r\ntwo\nthree", "one^two\nthree",
                                   "one^two^three"};
    std::vector<SaveGame> games(1);
    games[0].Name = "Game";
    games[0].Expanded = true;
    games[0].Saves.clear();
    for (const char* d : details)
        games[0].Saves.push_back({"Title", d, "", "", "FOLDER", "/saves/FOLDER"});
    SaveListPanel panel(true);
    panel.resize(600, 800);
    panel.setList(games);
    QFont small(QStringLiteral("Verdana"));
    small.setPointSizeF(6.75);
    const QFontMetrics fm(small);
    ASSERT_EQ(panel.rowCount(), 5);
    for (int n = 1; n < panel.rowCount(); ++n) {
        SCOPED_TRACE(details[n - 1]);
        EXPECT_EQ(panel.detailRect(n).height(), 3 * fm.lineSpacing());
        EXPECT_LE(panel.detailRect(n).width(), fm.horizontalAdvance(QStringLiteral("three")) + 2);
    }
}

// A game with a long name, expanded, and a save whose title and detail are long too.
std::vector<SaveGame> OneExpandedGame(const std::string& name, const SaveItem& save)
{
    std::vector<SaveGame> games(1);
    games[0].Name = name;
    games[0].Expanded = true;
    games[0].Saves = {save};
    return games;
}

// The title and the detail are as wide as their text, never cut, and end at the same
// distance from the row's right edge, even where they reach over the icon (in a row wide
// enough for them).
TEST(SaveListPanelLabels, TitleAndDetailAreAsWideAsTheirText)
{
    SaveListPanel panel(true);
    panel.resize(480, 400);
    panel.setList(OneExpandedGame(
        "初音ミク -Project DIVA- 2nd Extended Edition",
        {"A save title that is longer than the room beside the icon",
         "A detail line that is longer than the room beside the icon^and a short one", "", "",
         "FOLDER", "/saves/FOLDER"}));
    ASSERT_EQ(panel.rowCount(), 2);
    QFont big(QStringLiteral("Verdana")), small(QStringLiteral("Verdana"));
    big.setPointSizeF(12);
    small.setPointSizeF(6.75);
    const int right = panel.rowRect(0).right() - TwipsToPixelsX(120, &panel);
    for (int n = 0; n < panel.rowCount(); ++n) {
        SCOPED_TRACE(n);
        const QRect title = panel.titleRect(n);
        EXPECT_GE(title.width(), QFontMetricsF(big).horizontalAdvance(panel.rowTitle(n)));
        EXPECT_LT(title.left(), panel.iconRect(n).right()); // longer than the room left
        EXPECT_EQ(title.right(), right);
    }
    const QRect detail = panel.detailRect(1);
    EXPECT_GE(detail.width(), QFontMetricsF(small).horizontalAdvance(QStringLiteral(
                                  "A detail line that is longer than the room beside the icon")));
    EXPECT_EQ(detail.right(), right);
}

// A title or a detail line wider than the whole row is not cut at its left: it keeps its
// start, ends in an ellipsis and stays inside the row.
TEST(SaveListPanelLabels, TextWiderThanTheRowEndsInAnEllipsis)
{
    SaveListPanel panel(true);
    panel.resize(320, 400);
    const QString name = QStringLiteral("A Game Title Of Forty-Eight Characters, Or More");
    const QString line =
        QStringLiteral("A detail line of the save that is far, far wider than the row");
    panel.setList(OneExpandedGame(name.toStdString(),
                                  {name.toStdString() + " and then some", line.toStdString(), "",
                                   "", "FOLDER", "/saves/FOLDER"}));
    ASSERT_EQ(panel.rowCount(), 2);
    for (int n = 0; n < panel.rowCount(); ++n) {
        SCOPED_TRACE(n);
        const QString shown = panel.shownTitle(n);
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(name.startsWith(shown.left(shown.size() - 1))) << shown.toStdString();
        EXPECT_GE(panel.titleRect(n).left(), panel.rowRect(n).left());
    }
    EXPECT_GE(panel.detailRect(1).left(), panel.rowRect(1).left());
    // A title that fits is drawn whole.
    panel.resize(1200, 400);
    EXPECT_EQ(panel.shownTitle(0), name);
}

// The expand boxes and the background of a row without a picture of its own come from
// the program folder (UI/plus.bmp, UI/minus.bmp, UI/nobackground.jpg); the drawn forms
// stand in while a file is missing or unreadable.
TEST(SaveListPanelPictures, TheProgramFoldersPicturesOrTheDrawnForms)
{
    // The program ships its own boxes.
    for (const char* name : {"plus.bmp", "minus.bmp"}) {
        const QImage shipped(QString::fromStdString(
            (fs::path(KORVI_SOURCE_DIR) / "resources" / "UI" / name).string()));
        EXPECT_EQ(shipped.size(), QSize(17, 17)) << name;
    }

    test::TempDir dir;
    fs::create_directories(dir.path() / "UI");
    auto write = [&](const char* name, QSize size, QColor colour, const char* format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(
            image.save(QString::fromStdString((dir.path() / "UI" / name).string()), format));
    };
    write("plus.bmp", QSize(17, 17), Qt::red, "BMP");
    write("minus.bmp", QSize(17, 17), Qt::green, "BMP");
    write("nobackground.jpg", QSize(64, 16), Qt::blue, "JPG");

    SaveListPanel panel(true);
    panel.setProgramFolder(dir.path());
    panel.resize(400, 400);
    std::vector<SaveGame> games = OneExpandedGame("Open", {"Save", "", "", "", "F", "/none/F"});
    games.push_back(games[0]);
    games[1].Name = "Closed";
    games[1].Expanded = false;
    auto draw = [&] {
        panel.setList(games);
        return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Beside the icon, below the texts: only the background shows there.
    auto backPoint = [&](int n) {
        return QPoint(panel.iconRect(n).left() / 2, panel.rowRect(n).bottom() - 3);
    };

    QImage shot = draw();
    ASSERT_EQ(panel.rowCount(), 3); // Open, its save, Closed
    EXPECT_EQ(shot.pixel(panel.expandBoxRect(0).center()), QColor(Qt::green).rgb());
    EXPECT_EQ(shot.pixel(panel.expandBoxRect(2).center()), QColor(Qt::red).rgb());
    for (int n : {0, 1, 2}) {
        const QColor back = shot.pixelColor(backPoint(n));
        EXPECT_TRUE(back.blue() > 200 && back.red() < 60 && back.green() < 60) << n;
    }

    // An unreadable plus, no minus, no background: the drawn forms.
    test::WriteBytes(dir.path() / "UI" / "plus.bmp", test::B("no picture"));
    fs::remove(dir.path() / "UI" / "minus.bmp");
    fs::remove(dir.path() / "UI" / "nobackground.jpg");
    shot = draw();
    for (int n : {0, 2}) {
        const QRect box = panel.expandBoxRect(n);
        EXPECT_EQ(shot.copy(box), save_pictures::ExpandBox(n == 0, box.width())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32))
            << n;
    }
    const QImage drawn = save_pictures::NoBackground(panel.rowRect(1).size())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.pixel(backPoint(1)), drawn.pixel(backPoint(1) - panel.rowRect(1).topLeft()));
}

TEST_F(SaveManagerTest, AnyNumberOfRowsCanBeScrolledTo)
{
    Load();
    EXPECT_EQ(view->vscScroll()->maximum(), 0); // three rows fit
    for (int i = 0; i < 40; ++i) {
        const std::string name = "Game " + std::to_string(100 + i);
        const fs::path folder = stick->saves / name / "Slot - 1";
        test::WriteSave(folder, {name, "Slot", "1", "GAME" + std::to_string(100 + i)});
        AddSaveToDB(pf.app, folder.string());
    }
    view->LoadLocalSaves();
    view->RefreshAll();
    SaveListPanel* local = view->picLocal();
    ASSERT_EQ(local->rowCount(), 40);
    EXPECT_EQ(view->vscScroll()->maximum(), local->contentHeight() - local->height());
    view->vscScroll()->setValue(view->vscScroll()->maximum());
    EXPECT_EQ(local->rowRect(39).bottom(), local->height() - 1);
    EXPECT_EQ(local->rowAt(local->rowRect(39).center()), 39);
    // Expanding the last game makes room for its save.
    ClickExpand(local, QStringLiteral("Game 139"));
    EXPECT_EQ(view->vscScroll()->maximum(), local->contentHeight() - local->height());
}

TEST_F(SaveManagerTest, RowMenusOpenOnSaveRowsOnly)
{
    Load();
    SaveListPanel* psp = view->picPSP();
    const int game = RowOf(psp, QStringLiteral("PATAPON"));
    QTest::mouseClick(psp, Qt::RightButton, {}, psp->rowRect(game).center());
    EXPECT_FALSE(view->mnuPSPRMB()->isVisible());
    ClickExpand(psp, QStringLiteral("PATAPON"));
    QTest::mouseClick(psp, Qt::RightButton, {}, psp->rowRect(game + 1).center());
    ASSERT_TRUE(view->mnuPSPRMB()->isVisible());
    std::vector<QString> entries;
    for (QAction* a : view->mnuPSPRMB()->actions())
        entries.push_back(a->isSeparator() ? QStringLiteral("-") : a->text().remove(u'&'));
    EXPECT_EQ(entries, (std::vector<QString>{QStringLiteral("Send To DB"), QStringLiteral("-"),
                                             QStringLiteral("Delete From PSP")}));
    view->mnuPSPRMB()->hide();
}

TEST_F(SaveManagerTest, DropsCopyAcrossWhileTheCopyWindowShowsTheSave)
{
    Load();
    const std::string diva = StickFolder("ULJM05681MAIN00").string();
    // Onto its own header, or with nothing a save: nothing happens.
    EXPECT_FALSE(Drop(view->labPSP(), 1, diva));
    EXPECT_FALSE(Drop(view->labLocal(), 0, diva));

    frmCopySave* w = view->copyWindow();
    ShowRecorder shown(w);
    ASSERT_TRUE(Drop(view->labLocal(), 1, diva));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Copy Save"));
    EXPECT_EQ(w->Frame1()->title(), QStringLiteral("Copy Save"));
    EXPECT_EQ(w->Label3()->text(), QStringLiteral("Copying:"));
    EXPECT_EQ(w->Label2()->text(), QStringLiteral("Total Progress"));
    // While it runs, other commands and drops are refused.
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(view->mnuSendToDB()->isEnabled());
    EXPECT_FALSE(Drop(view->labLocal(), 1, StickFolder("UCES00995_DATA00").string()));
    ASSERT_TRUE(WaitJob());
    EXPECT_FALSE(w->isVisible());
    // It was shown once, over the middle of the manager's window.
    ASSERT_EQ(shown.shows.size(), 1u);
    EXPECT_EQ(shown.shows[0].file, kDivaTitle);
    EXPECT_EQ(w->labSubFile()->text(), QString::fromUtf8(" 46時間 4分40秒"));
    EXPECT_LE((shown.shows[0].frame.center() - view->window()->frameGeometry().center())
                  .manhattanLength(),
              2);
    EXPECT_EQ(w->pgbCurr()->value(), w->pgbCurr()->maximum());
    EXPECT_EQ(w->pgbCurr()->maximum(), 4); // the save's four files

    ASSERT_EQ(Titles(view->picLocal()), std::vector<QString>{kDiva});
    const std::string copied = view->localGames()[0].Saves[0].Path;
    EXPECT_EQ(TreeContent(copied), TreeContent(diva));
    EXPECT_TRUE(messages.empty());

    // Once more: the window stays hidden while the overwrite question is open, and a No
    // never shows it.
    answers = {MsgAnswer::No};
    ASSERT_TRUE(Drop(view->labLocal(), 1, diva));
    ASSERT_TRUE(WaitJob());
    EXPECT_EQ(messages, std::vector<std::string>{
                            "This save already exists in the DB, would you like to overwrite it?"});
    EXPECT_EQ(copyWindowShownAtQuestion, std::vector<bool>{false});
    EXPECT_EQ(shown.shows.size(), 1u);
    messages.clear();
    titles.clear();
    copyWindowShownAtQuestion.clear();

    // And back: the stick's save is replaced after "Replace Save?".
    test::WriteBytes(fs::path(copied) / "SECURE.BIN", test::B("from the library"));
    answers = {MsgAnswer::Yes};
    ASSERT_TRUE(Drop(view->labPSP(), 0, copied));
    ASSERT_TRUE(WaitJob());
    ASSERT_EQ(titles, std::vector<std::string>{"Replace Save?"});
    EXPECT_EQ(messages, std::vector<std::string>{
                            "This save cannot be copied, as it conflicts with an existing "
                            "save.\r\n\r\nWould you like to overwrite the save on your PSP with "
                            "this one?"});
    EXPECT_EQ(copyWindowShownAtQuestion, std::vector<bool>{false});
    EXPECT_EQ(shown.shows.size(), 2u);
    EXPECT_EQ(TreeContent(diva), TreeContent(copied));
    EXPECT_EQ(view->picPSP()->rowCount(), 3);
}

TEST_F(SaveManagerTest, DeletingOnEitherSideTakesYesForAnAnswer)
{
    const fs::path folder = stick->saves / "Lib" / "Kept - here";
    test::WriteSave(folder, {"Lib", "Kept", "here", "LIB000001"});
    AddSaveToDB(pf.app, folder.string());
    Load();
    ClickExpand(view->picLocal(), QStringLiteral("Lib"));
    ClickExpand(view->picPSP(), QStringLiteral("PATAPON"));
    const QString patapon = QStringLiteral("DAHHSE CNCTEMS");

    answers = {MsgAnswer::No, MsgAnswer::No};
    Command(view->picPSP(), patapon, view->mnuDelPSP());
    ASSERT_TRUE(WaitJob());
    Command(view->picLocal(), QStringLiteral("Kept"), view->mnuDelLocal());
    EXPECT_EQ(titles, (std::vector<std::string>{"Confirm Delete", kProgramTitle}));
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "This will permenantly remove this save from your PSP, are you sure?",
                  "This will remove the save from your computer, are you sure you wish to do "
                  "this?"}));
    // Enter answers No on both.
    EXPECT_EQ(defaults, (std::vector<std::optional<MsgAnswer>>{MsgAnswer::No, MsgAnswer::No}));
    EXPECT_TRUE(fs::exists(StickFolder("UCES00995_DATA00")));
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_EQ(view->picPSP()->rowCount(), 4);

    answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    Command(view->picPSP(), patapon, view->mnuDelPSP());
    ASSERT_TRUE(WaitJob());
    Command(view->picLocal(), QStringLiteral("Kept"), view->mnuDelLocal());
    ASSERT_TRUE(WaitJob());
    EXPECT_FALSE(fs::exists(StickFolder("UCES00995_DATA00")));
    EXPECT_TRUE(fs::exists(StickFolder("ULJM05681MAIN00")));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(RowOf(view->picPSP(), QStringLiteral("PATAPON")), -1);
    EXPECT_EQ(view->picPSP()->rowCount(), 2);
    EXPECT_EQ(view->picLocal()->rowCount(), 0);

    // After the pull, the stick's commands say so and do nothing.
    ClickExpand(view->picPSP(), kDiva);
    const int row = RowOf(view->picPSP(), kDivaTitle);
    ASSERT_GE(row, 0);
    QTest::mouseClick(view->picPSP(), Qt::RightButton, {}, view->picPSP()->rowRect(row).center());
    view->mnuPSPRMB()->hide();
    stick->fake->unmount(stick->stick);
    messages.clear();
    view->mnuDelPSP()->trigger();
    view->mnuSendToDB()->trigger();
    EXPECT_EQ(messages, (std::vector<std::string>{"PSP is not connected", "PSP is not connected"}));
    EXPECT_TRUE(fs::exists(StickFolder("ULJM05681MAIN00")));
}

// The chain that must never lose a save: a stick save copied to the library twice
// (overwriting), another copied too, one library row deleted, the other sent back.
TEST_F(SaveManagerTest, CopiesBackAndForthKeepTheStickWhole)
{
    Load();
    for (const char* game : {"PATAPON", "Silent Hill: Shattered Memories"})
        ClickExpand(view->picPSP(), QString::fromUtf8(game));
    const auto fixtures = TreeContent(test::FixtureSaveData());

    answers = {MsgAnswer::Yes};
    for (int i = 0; i < 2; ++i) {
        Command(view->picPSP(), QStringLiteral("DAHHSE CNCTEMS"), view->mnuSendToDB());
        ASSERT_TRUE(WaitJob());
    }
    EXPECT_EQ(messages.size(), 1u); // the one overwrite question
    Command(view->picPSP(), QStringLiteral("JERRY"), view->mnuSendToDB());
    ASSERT_TRUE(WaitJob());
    ASSERT_EQ(Titles(view->picLocal()),
              (std::vector<QString>{QStringLiteral("PATAPON"),
                                    QStringLiteral("Silent Hill: Shattered Memories")}));
    for (const SaveGame& g : view->localGames())
        EXPECT_EQ(g.Saves.size(), 1u) << g.Name;

    ClickExpand(view->picLocal(), QStringLiteral("PATAPON"));
    ClickExpand(view->picLocal(), QStringLiteral("Silent Hill: Shattered Memories"));
    answers = {MsgAnswer::Yes};
    Command(view->picLocal(), QStringLiteral("DAHHSE CNCTEMS"), view->mnuDelLocal());
    ASSERT_TRUE(WaitJob());
    ASSERT_EQ(Titles(view->picLocal()),
              std::vector<QString>{QStringLiteral("Silent Hill: Shattered Memories")});
    ClickExpand(view->picLocal(), QStringLiteral("Silent Hill: Shattered Memories"));

    // The stick's copy goes first, so that the library's copy arrives in a new folder.
    answers = {MsgAnswer::Yes};
    Command(view->picPSP(), QStringLiteral("JERRY"), view->mnuDelPSP());
    ASSERT_TRUE(WaitJob());
    ASSERT_FALSE(fs::exists(StickFolder("ULUS10450STORE.000")));
    Command(view->picLocal(), QStringLiteral("JERRY"), view->mnuSendToPSP());
    ASSERT_TRUE(WaitJob());

    std::map<std::string, std::string> onStick = TreeContent(stick->saveData);
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : fixtures) {
        if (name.find(".ref.json") == std::string::npos)
            expected[name] = bytes;
    }
    EXPECT_EQ(onStick, expected);
    EXPECT_EQ(view->picPSP()->rowCount(), 3);
    for (const std::string& m : messages)
        EXPECT_EQ(m.find("could not"), std::string::npos) << m;
}

// The fixture saves drawn: their icons are the saves' pictures and the Japanese title
// is drawn in real glyphs.
TEST_F(SaveManagerTest, ScreenshotShowsIconsAndTheJapaneseTitle)
{
    view->resize(900, 800); // every row in view
    Load();
    SaveListPanel* psp = view->picPSP();
    for (const QString& game : Titles(psp))
        ClickExpand(psp, game);
    ASSERT_LE(psp->contentHeight(), psp->height());
    ASSERT_TRUE(WaitPictures(psp));
    QTest::qWait(20);
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        shot.save(QDir(dir).filePath(QStringLiteral("SaveManager.png")));
    const QPoint origin = psp->mapTo(view.get(), QPoint(0, 0));
    const qreal dpr = view->devicePixelRatioF();
    auto region = [&](QRect r) {
        r.translate(origin);
        return shot.copy(QRect((r.topLeft() * dpr), r.size() * dpr));
    };

    for (int n = 0; n < psp->rowCount(); ++n) {
        if (psp->isGameRow(n))
            continue;
        // The icon drawn is the save's icon: its average colour is the picture's.
        const QImage icon = region(psp->iconRect(n));
        QImage own(psp->row(n).iconPath);
        ASSERT_FALSE(own.isNull()) << psp->row(n).iconPath.toStdString();
        own = own.scaled(icon.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32);
        std::set<QRgb> colours;
        long diff = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                colours.insert(icon.pixel(x, y));
                diff += std::abs(qGray(icon.pixel(x, y)) - qGray(own.pixel(x, y)));
            }
        }
        EXPECT_GT(colours.size(), 50u) << psp->rowTitle(n).toStdString();
        EXPECT_LT(diff / (icon.width() * icon.height()), 24) << psp->rowTitle(n).toStdString();
    }

    // The Japanese game name, over the dark placeholder: light text pixels where it is
    // drawn.
    const int row = RowOf(psp, kDiva);
    ASSERT_GE(row, 0);
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(12);
    QRect kana = psp->titleRect(row);
    kana.setWidth(QFontMetrics(font).horizontalAdvance(QString::fromUtf8("初音ミク")));
    const QImage title = region(kana);
    int light = 0;
    for (int y = 0; y < title.height(); ++y) {
        for (int x = 0; x < title.width(); ++x)
            light += qGray(title.pixel(x, y)) > 200;
    }
    EXPECT_GT(light, 40);
    // Each of its characters has a glyph of its own (a font without them draws every
    // one as the same empty box).
    std::set<QByteArray> glyphs;
    const QString japanese = kDivaTitle + QString::fromUtf8("初音");
    for (const QChar c : japanese) {
        QImage g(40, 40, QImage::Format_Grayscale8);
        g.fill(0);
        QPainter p(&g);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(g.rect(), Qt::AlignCenter, QString(c));
        p.end();
        glyphs.insert(QByteArray(reinterpret_cast<const char*>(g.constBits()), g.sizeInBytes()));
    }
    EXPECT_EQ(glyphs.size(), static_cast<std::size_t>(japanese.size()))
        << "the Japanese characters have no glyphs (is a Japanese font installed?)";
}

} // namespace
} // namespace korvi
