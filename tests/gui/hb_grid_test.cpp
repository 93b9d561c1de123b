// The homebrew tile grid: filling and the tiles' layout, rename, removal, the two
// events, a long list's scroll range, the pictures a tile shows, and the grid inside
// the main window with its pop-up menu.

#include "item_list_fixture.h"

#include "controls/twips.h"
#include "controls/xp_frame_properties.h"
#include "core/library/adding.h"
#include "support/format_builders.h"
#include "support/program_folder.h"
#include "ui/host/job_poster.h"
#include "ui/views/hb_grid.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::LibraryWith;
using Part = HBGrid::Part;
using Source = HBGrid::Source;

const char* kItems = "<dbitem><id>hb_a</id><type>9</type><name>Alpha</name></dbitem>"
                     "<dbitem><id>hb_b</id><type>9</type><name>Beta</name></dbitem>"
                     "<dbitem><id>dm_c</id><type>11</type><name>Demo</name></dbitem>";

test::Bytes PngBytes(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return test::Bytes(data.begin(), data.end());
}

test::Bytes JpgBytes(int w, int h, QColor color)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return test::Bytes(data.begin(), data.end());
}

bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

class TileGrid : public ::testing::Test {
protected:
    TileGrid() : pf_(LibraryWith(kItems))
    {
        pf_.load();
        // The pictures are read by jobs whose results come back through the event loop.
        PostJobsToEventLoop(pf_.app.jobs);
        grid_ = std::make_unique<HBGrid>(pf_.app);
        grid_->resize(600, 400);
        grid_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid_.get()));
    }

    void Add(const std::string& id, const std::string& name, const std::string& path = {},
             const std::string& icon = {}, const std::string& back = {})
    {
        grid_->AddItem(id, path, name, "1.5", "12kb", icon, back);
    }
    void AddThree()
    {
        Add("hb_a", "Alpha");
        Add("hb_b", "Beta");
        Add("dm_c", "Demo");
        grid_->RefreshGrid();
    }
    std::vector<std::string> TileIds() const
    {
        std::vector<std::string> ids;
        for (const HBItem& i : grid_->Items())
            ids.push_back(i.DBID);
        return ids;
    }
    int TileHeight() const { return TwipsToPixelsY(1815, grid_.get()); }
    QScrollBar* Bar() const { return grid_->verticalScrollBar(); }
    QWidget* View() const { return grid_->viewport(); }
    // A point of a tile's own area: right of the icon, above the lines.
    QPoint OwnPoint(int tile) const
    {
        const QRect icon = grid_->partRect(tile, Part::Icon);
        return {icon.right() + 6, grid_->partRect(tile, Part::Own).top() + 4};
    }
    std::string Name(const std::string& id) { return pf_.app.gDBDoc.GetDBItemElement(id, "name"); }
    void WaitForPictures()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return grid_->picturesPending() == 0; }, 10000));
        QCoreApplication::processEvents();
    }
    void DoubleClick(QPoint at)
    {
        QTest::mouseClick(View(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(View(), Qt::LeftButton, {}, at);
    }

    test::ProgramFolder pf_;
    std::unique_ptr<HBGrid> grid_;
};

TEST_F(TileGrid, FillsOnRefreshAndLaysTilesOut)
{
    // Empty: no tile, no scroll bar, nothing under the pointer.
    grid_->RefreshGrid();
    EXPECT_EQ(grid_->tileCount(), 0);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_EQ(grid_->partAt({10, 10}), Part::None);

    // Records show only at RefreshGrid.
    Add("hb_a", "Alpha");
    Add("hb_b", "Beta");
    Add("dm_c", "Demo");
    EXPECT_EQ(grid_->tileCount(), 0);
    grid_->RefreshGrid();
    ASSERT_EQ(grid_->tileCount(), 3);
    const int t = TileHeight();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid_->partRect(i, Part::Own).top(), i * t) << i;
    EXPECT_FALSE(Bar()->isVisible()) << "three tiles fit into 400 pixels";

    // Lower than the tiles: the bar shows, and the range reaches the last tile's end.
    grid_->resize(600, 3 * t - 40);
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(Bar()->maximum(), 40);

    // The lines end at the same place, 128 twips left of the scroll bar, bar or not.
    const int end = grid_->width() - Bar()->sizeHint().width() - TwipsToPixelsX(128, grid_.get());
    for (Part p : {Part::Line1, Part::Line2, Part::Line3})
        EXPECT_EQ(grid_->partRect(1, p).right() + 1, end);
    grid_->resize(600, 400);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_EQ(grid_->partRect(1, Part::Line1).right() + 1, end);

    // Clear empties the records, the tiles stay until RefreshGrid.
    grid_->Clear();
    EXPECT_EQ(grid_->tileCount(), 3);
    grid_->RefreshGrid();
    EXPECT_EQ(grid_->tileCount(), 0);

    // An item without a name is a tile like any other, never taken for the empty list.
    Add("hb_n", "");
    Add("hb_a", "Alpha");
    grid_->RefreshGrid();
    EXPECT_EQ(TileIds(), (std::vector<std::string>{"hb_n", "hb_a"}));
}

// A band over the tiles (the main window's add button stands there) takes its height off
// what shows: the range reaches the last tile's end below it, and the bar shows as soon
// as the tiles are taller than what is left.
TEST_F(TileGrid, TheScrollRangeLeavesOutATopBand)
{
    const int band = 41;
    grid_->setTopBand(band);
    AddThree();
    const int t = TileHeight();
    grid_->resize(600, 3 * t + band - 20);
    ASSERT_EQ(View()->height(), 3 * t - 20);
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(Bar()->maximum(), 20);
    Bar()->setValue(Bar()->maximum());
    EXPECT_EQ(grid_->partRect(2, Part::Own).bottom() + 1, View()->height());

    grid_->resize(600, 3 * t + band + 20);
    EXPECT_FALSE(Bar()->isVisible());
    EXPECT_EQ(Bar()->maximum(), 0);
}

TEST_F(TileGrid, RenameCommitsOnceAndEscapeCancels)
{
    AddThree();
    grid_->resize(600, TileHeight() + 20);
    Bar()->setValue(Bar()->maximum()); // scrolled: the box must still cover the line

    // A double-click on the first line opens the box exactly over it.
    const QRect line = grid_->partRect(2, Part::Line1);
    ASSERT_TRUE(View()->rect().contains(line));
    DoubleClick(line.center());
    QLineEdit* box = grid_->txtEdit();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(grid_->iEditIndex(), 2);
    EXPECT_EQ(box->text(), QStringLiteral("Demo"));
    EXPECT_EQ(box->geometry().top(), line.top());
    EXPECT_EQ(box->geometry().right(), line.right());

    // Enter commits the trimmed text once: the focus leaving afterwards writes nothing.
    box->setText(QStringLiteral("  Gamma  "));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Name("dm_c"), "Gamma");
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(grid_->iEditIndex(), -1);
    pf_.app.gDBDoc.SetDBItemElement("dm_c", "name", "Changed elsewhere");
    QLineEdit other;
    other.show();
    other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Name("dm_c"), "Changed elsewhere");
    // The records took the new name: the next refresh shows it.
    grid_->RefreshGrid();
    EXPECT_EQ(grid_->Items()[2].Line1, "Gamma");

    struct Case {
        const char* what;
        QString typed;
        std::function<void()> end;
        std::string stored;
    } cases[] = {
        {"Escape cancels", QStringLiteral("Nope"), [&] { QTest::keyClick(box, Qt::Key_Escape); },
         "Alpha"},
        {"losing the focus commits", QStringLiteral("Delta"),
         [&] {
             other.activateWindow();
             other.setFocus();
         },
         "Delta"},
        {"a blank name renames nothing", QStringLiteral("   "),
         [&] { QTest::keyClick(box, Qt::Key_Enter); }, "Alpha"},
    };
    for (const Case& c : cases) {
        pf_.app.gDBDoc.SetDBItemElement("hb_a", "name", "Alpha");
        grid_->activateWindow();
        grid_->BeginNameEdit(0);
        ASSERT_TRUE(box->isVisible()) << c.what;
        box->setText(c.typed);
        c.end();
        QCoreApplication::processEvents();
        EXPECT_FALSE(box->isVisible()) << c.what;
        // Whatever follows writes nothing more.
        grid_->setFocus();
        other.setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(Name("hb_a"), c.stored) << c.what;
    }
}

TEST_F(TileGrid, RemovalDeletesFromTheLibraryAndTheGrid)
{
    const fs::path folder = pf_.dir.path() / "GAME" / "Beta";
    fs::create_directories(folder);
    pf_.app.gDBDoc.SetDBItemElement("hb_b", "path", folder.string());
    AddThree();

    grid_->RemoveItem("hb_b");
    EXPECT_FALSE(pf_.app.gDBDoc.GetDBItemNode("hb_b"));
    EXPECT_TRUE(fs::exists(folder)) << "the item's files stay";
    EXPECT_EQ(TileIds(), (std::vector<std::string>{"hb_a", "dm_c"}));
    EXPECT_EQ(grid_->tileCount(), 2);

    // An id that no tile holds changes nothing.
    grid_->RemoveItem("hb_nothere");
    EXPECT_EQ(grid_->tileCount(), 2);
    EXPECT_TRUE(pf_.app.gDBDoc.GetDBItemNode("hb_a"));

    // Removing the item being renamed closes the box without writing.
    grid_->BeginNameEdit(1);
    grid_->txtEdit()->setText(QStringLiteral("Ghost"));
    grid_->RemoveItem("dm_c");
    EXPECT_FALSE(grid_->txtEdit()->isVisible());
    EXPECT_EQ(grid_->iEditIndex(), -1);
    EXPECT_FALSE(pf_.app.gDBDoc.GetDBItemNode("dm_c"));

    // The last one leaves an empty grid.
    grid_->RemoveItem("hb_a");
    EXPECT_EQ(grid_->tileCount(), 0);
    EXPECT_TRUE(grid_->Items().empty());
    EXPECT_FALSE(Bar()->isVisible());
}

TEST_F(TileGrid, ClicksOnATilesOwnAreaAndIconDragsReportItsId)
{
    AddThree();
    QSignalSpy clicks(grid_.get(), &HBGrid::ItemClick);
    QSignalSpy drags(grid_.get(), &HBGrid::IconDragStart);

    struct Case {
        Qt::MouseButton button;
        int code;
    } buttons[] = {{Qt::LeftButton, 1}, {Qt::RightButton, 2}, {Qt::MiddleButton, 4}};
    for (const Case& c : buttons) {
        clicks.clear();
        QTest::mouseClick(View(), c.button, {}, OwnPoint(1));
        ASSERT_EQ(clicks.size(), 1) << c.code;
        EXPECT_EQ(clicks[0][0].toInt(), c.code);
        EXPECT_EQ(clicks[0][1].toString(), QStringLiteral("hb_b"));
    }

    // The icon, the lines, the sidebar and the space below the tiles report nothing.
    clicks.clear();
    for (Part p : {Part::Icon, Part::Line1, Part::Line3, Part::Sidebar})
        QTest::mouseClick(View(), Qt::RightButton, {}, grid_->partRect(0, p).center());
    QTest::mouseClick(View(), Qt::RightButton, {}, {20, View()->height() - 3});
    EXPECT_EQ(clicks.size(), 0);

    // After a resize and a scroll, a click still names the tile under the pointer.
    grid_->resize(800, TileHeight() + 30);
    Bar()->setValue(Bar()->maximum());
    QTest::mouseClick(View(), Qt::RightButton, {}, OwnPoint(2));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][1].toString(), QStringLiteral("dm_c"));

    // Pulling the icon of a tile starts a drag that names it.
    const QPoint icon = grid_->partRect(2, Part::Icon).center();
    QTest::mousePress(View(), Qt::LeftButton, {}, icon);
    const QPoint to = icon + QPoint(40, 0);
    QMouseEvent move(QEvent::MouseMove, to, View()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(View(), &move);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, to);
    ASSERT_EQ(drags.size(), 1);
    EXPECT_EQ(drags[0][0].toString(), QStringLiteral("dm_c"));
}

TEST_F(TileGrid, TwoThousandTilesScrollToTheEndWithoutAWidgetEach)
{
    for (int i = 0; i < 2000; ++i)
        Add("hb_" + std::to_string(i), "Game " + std::to_string(i));
    grid_->RefreshGrid();
    const int t = TileHeight();
    ASSERT_EQ(grid_->tileCount(), 2000);
    EXPECT_EQ(Bar()->maximum(), 2000 * t - grid_->height());
    EXPECT_GT(Bar()->maximum(), 32767);
    EXPECT_LT(grid_->findChildren<QWidget*>().size(), 20);

    Bar()->setValue(Bar()->maximum());
    int tile = -1;
    EXPECT_EQ(grid_->partAt({OwnPoint(0).x(), View()->height() - 2}, &tile), Part::Own);
    EXPECT_EQ(tile, 1999);
    grid_->repaint();
    EXPECT_LE(grid_->picturesPending(), grid_->height() / t + 2) << "only tiles in view load";

    // A refresh keeps the place.
    grid_->RefreshGrid();
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
}

TEST_F(TileGrid, PicturesComeFromTheirFileThePackageOrAPlaceholder)
{
    test::TempDir dir;
    const std::string png = dir.write("icon.png", PngBytes(144, 80, Qt::red)).string();
    const std::string junk = dir.write("broken.png", "this is not a picture").string();
    const test::Bytes pbp = test::BuildPBP({.icon0 = PngBytes(144, 80, Qt::green)});
    const std::string demo = dir.write("demo/EBOOT.PBP", pbp).string();
    const std::string game = dir.write("game/EBOOT.PBP", pbp).parent_path().string();
    const std::string noIcon = dir.write("plain/EBOOT.PBP", test::BuildPBP({})).string();

    struct Case {
        const char* what;
        std::string path, icon, back;
        Source iconFrom, backFrom;
    } cases[] = {
        {"readable files", {}, png, png, Source::File, Source::File},
        {"unreadable files", {}, junk, junk, Source::Placeholder, Source::Placeholder},
        {"missing files",
         {},
         junk + ".gone",
         junk + ".gone",
         Source::Placeholder,
         Source::Placeholder},
        {"a demo's package", demo, {}, {}, Source::Package, Source::Placeholder},
        {"a game folder's package", game, junk, {}, Source::Package, Source::Placeholder},
        {"a package without an icon", noIcon, {}, {}, Source::Placeholder, Source::Placeholder},
    };
    for (const Case& c : cases)
        Add(std::string("hb_") + c.what, c.what, c.path, c.icon, c.back);
    grid_->resize(600, TileHeight() * 7);
    grid_->RefreshGrid();
    grid_->repaint();
    WaitForPictures();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(grid_->iconSource(i), cases[i].iconFrom) << cases[i].what;
        EXPECT_EQ(grid_->backSource(i), cases[i].backFrom) << cases[i].what;
    }
    // The icon read from the package is what the tile shows.
    const QImage shot = grid_->viewport()->grab().toImage();
    const QPoint iconAt = grid_->partRect(3, Part::Icon).center();
    EXPECT_EQ(QColor(shot.pixel(iconAt)), QColor(Qt::green));
}

// The placeholders beside the program win over the painted ones; the painted ones stand
// in while the files are missing. The program ships both files.
TEST_F(TileGrid, PlaceholdersComeFromTheProgramsUIFolderWhenPresent)
{
    const fs::path ui = pf_.app.appDir / "UI";
    pf_.dir.write("UI/noicon.jpg", JpgBytes(144, 80, Qt::blue));
    pf_.dir.write("UI/nobackground.jpg", JpgBytes(300, 60, Qt::yellow));
    Add("hb_a", "Alpha", {}, "", "");
    grid_->RefreshGrid();
    grid_->repaint();
    WaitForPictures();
    ASSERT_EQ(grid_->iconSource(0), Source::Placeholder);
    QImage shot = grid_->viewport()->grab().toImage();
    const QPoint iconAt = grid_->partRect(0, Part::Icon).center();
    const QPoint backAt = grid_->partRect(0, Part::Own).topLeft() + QPoint(3, 3);
    EXPECT_TRUE(Near(shot.pixel(iconAt), Qt::blue));
    EXPECT_TRUE(Near(shot.pixel(backAt), Qt::yellow));

    fs::remove(ui / "noicon.jpg");
    fs::remove(ui / "nobackground.jpg");
    grid_->RefreshGrid();
    grid_->repaint();
    WaitForPictures();
    shot = grid_->viewport()->grab().toImage();
    EXPECT_FALSE(Near(shot.pixel(iconAt), Qt::blue));
    EXPECT_FALSE(Near(shot.pixel(backAt), Qt::yellow));

    for (const char* name : {"noicon.jpg", "nobackground.jpg"}) {
        const QImage shipped(QString(KORVI_SOURCE_DIR "/resources/UI/") + name);
        EXPECT_FALSE(shipped.isNull()) << name;
    }
}

TEST_F(TileGrid, BarHeightIsStoredAndRestored)
{
    struct Case {
        const char* what;
        QVariant stored; // invalid: no key
        int height;
    } cases[] = {
        {"no key", QVariant(), 1815},
        {"a stored height", 900, 900},
        {"a stored text number", QString("1200"), 1200},
        {"too large for 16 bits", 40000, 1815},
        {"not a number", QString("tall"), 1815},
    };
    for (const Case& c : cases) {
        VariantMapBag bag;
        if (c.stored.isValid())
            bag.values["BarHeight"] = c.stored;
        HBGrid grid(pf_.app);
        grid.ReadProperties(bag);
        EXPECT_EQ(grid.BarHeight(), c.height) << c.what;
    }

    // Written with its default: the default is left out, anything else stored.
    VariantMapBag bag;
    grid_->WriteProperties(bag);
    EXPECT_FALSE(bag.values.contains("BarHeight"));
    bag.values["BarHeight"] = 900;
    grid_->ReadProperties(bag);
    VariantMapBag out;
    grid_->WriteProperties(out);
    EXPECT_EQ(out.values.value("BarHeight").toInt(), 900);

    // The tiles take the height at the next RefreshGrid.
    AddThree();
    EXPECT_EQ(grid_->partRect(1, Part::Own).top(), TwipsToPixelsY(900, grid_.get()));
}

TEST_F(TileGrid, AnIconKeepsItsShape)
{
    // Square, the box's own shape, and tall: each drawn at its own aspect ratio at the
    // box's left, as large as the box allows.
    test::TempDir dir;
    struct Case {
        int w, h;
        QColor color;
    } cases[] = {{60, 60, Qt::red}, {144, 80, Qt::green}, {40, 100, Qt::blue}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        Add("hb_" + name, name, {}, dir.write(name + ".png", PngBytes(c.w, c.h, c.color)).string());
    }
    grid_->resize(600, TileHeight() * 4);
    grid_->RefreshGrid();
    grid_->repaint();
    WaitForPictures();
    const QImage shot = grid_->viewport()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const QRect box = grid_->partRect(i, Part::Icon);
        QRect painted;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (QColor(shot.pixel(x, y)) == c.color)
                    painted |= QRect(x, y, 1, 1);
        ASSERT_FALSE(painted.isEmpty());
        const double want = static_cast<double>(c.w) / c.h;
        EXPECT_NEAR(static_cast<double>(painted.width()) / painted.height(), want, 0.05);
        EXPECT_TRUE(painted.width() == box.width() || painted.height() == box.height());
        EXPECT_EQ(painted.left(), box.left());
    }
}

// --- In the main window ------------------------------------------------------------------

class TileGridInMainWindow : public guitest::ItemListTest {};

TEST_F(TileGridInMainWindow, ADemoShowsItsPackageIconAndItsMenuDeletesIt)
{
    const fs::path fixture =
        test::FixturesDir() / "psp" / "PSP" / "GAME" / "HELLOPSP" / "EBOOT.PBP";
    const fs::path eboot =
        test::HaveFixtures()
            ? fixture
            : pf_.dir.write("demo/EBOOT.PBP",
                            test::BuildPBP({.icon0 = PngBytes(144, 80, Qt::blue)}));
    const std::string id = AddFileToDB(pf_.app, eboot.string());
    ASSERT_NE(id, kRefused);

    ClickNode("demo");
    HBGrid* grid = w_->hbgHBItems();
    ASSERT_TRUE(grid->isVisible());
    ASSERT_EQ(grid->tileCount(), 1);
    grid->repaint();
    EXPECT_TRUE(QTest::qWaitFor([grid] { return grid->picturesPending() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->iconSource(0), Source::Package);
    EXPECT_EQ(grid->backSource(0), Source::Placeholder);

    const QString shots = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        EXPECT_TRUE(w_->grab().save(QDir(shots).filePath(QStringLiteral("frmMain_tiles.png"))));
    }

    // The right button on the tile offers its menu; "Delete Item" removes the item and
    // its tile but never its file.
    const QRect icon = grid->partRect(0, Part::Icon);
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {},
                      {icon.right() + 6, grid->partRect(0, Part::Own).top() + 4});
    EXPECT_TRUE(w_->mnuHB()->isVisible());
    EXPECT_EQ(w_->sSelectedIDs, std::vector<std::string>{id});
    w_->mnuHB()->hide();
    QAction* del = w_->menuAction(QStringLiteral("mnuHBDel"));
    ASSERT_TRUE(del->isEnabled());
    del->trigger();
    EXPECT_FALSE(db().GetDBItemNode(id));
    EXPECT_EQ(grid->tileCount(), 0);
    EXPECT_TRUE(fs::exists(eboot));
}

TEST_F(TileGridInMainWindow, TheAddButtonCoversNoTileAndShowsItsCaption)
{
    ClickNode("homebrew");
    HBGrid* grid = w_->hbgHBItems();
    ASSERT_TRUE(grid->isVisible());
    grid->AddItem("hb_x", "/games/X", "First Game", "1.0", "1kb", "", "");
    grid->RefreshGrid();
    QPushButton* button = w_->cmdAddGame();
    ASSERT_TRUE(button->isVisible());
    for (const auto& [w, h] : {std::pair{14895, 9045}, std::pair{kMainMinOuterWidth, 6000}}) {
        w_->resizeOuterTwips(w, h);
        Settle();
        // Its caption fits, and it stands over the grid, above the first tile.
        EXPECT_GE(button->width(), button->sizeHint().width());
        const QRect own = grid->partRect(0, Part::Own);
        const QRect tile(grid->viewport()->mapTo(w_->centralWidget(), own.topLeft()), own.size());
        EXPECT_FALSE(button->geometry().intersects(tile));
        EXPECT_TRUE(grid->geometry().contains(button->geometry()));
        EXPECT_LE(button->geometry().bottom(), tile.top());
    }
}

TEST_F(TileGridInMainWindow, TheLastTileScrollsWhollyIntoView)
{
    ClickNode("homebrew");
    HBGrid* grid = w_->hbgHBItems();
    ASSERT_TRUE(grid->isVisible());
    for (int i = 0; i < 20; ++i)
        grid->AddItem("hb_" + std::to_string(i), "/games/" + std::to_string(i),
                      "Game " + std::to_string(i), "1.0", "1kb", "", "");
    grid->RefreshGrid();
    for (const auto& [w, h] : {std::pair{14895, 9045}, std::pair{kMainMinOuterWidth, 6000}}) {
        w_->resizeOuterTwips(w, h);
        Settle();
        QScrollBar* bar = grid->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        bar->setValue(bar->maximum());
        const QRect last = grid->partRect(19, Part::Own);
        EXPECT_EQ(last.bottom() + 1, grid->viewport()->height());
        // Under the add button's band, and not below the grid's visible end.
        const QRect shown(grid->viewport()->mapTo(w_->centralWidget(), last.topLeft()),
                          last.size());
        EXPECT_GT(shown.top(), w_->cmdAddGame()->geometry().bottom());
        EXPECT_LE(shown.bottom(), grid->geometry().bottom());
    }
}

} // namespace
} // namespace korvi
