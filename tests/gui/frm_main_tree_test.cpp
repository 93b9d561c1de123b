// The library category tree: its nodes, choosing a node, renaming and dropping rows.

#include "item_list_fixture.h"

#include "controls/twips.h"
#include "core/library/adding.h"
#include "core/library/groups.h"

#include <algorithm>

#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

namespace korvi {
namespace {

using guitest::ItemListTest;
using V = std::vector<std::string>;

const char* kLibrary =
    "<dbitem><id>mu_a</id><type>5</type><format>mp3</format><name>One</name>"
    "<artist>A</artist><album>Al_bum</album><musicgenre>Hip_Hop</musicgenre>"
    "<path>/m/1.mp3</path><size>1000000</size></dbitem>"
    "<dbitem><id>mu_b</id><type>5</type><format>mp3</format><name>Two</name>"
    "<artist></artist><album></album><musicgenre>Hip</musicgenre>"
    "<path>/m/2.mp3</path><size>2000000</size></dbitem>"
    "<dbitem><id>mu_c</id><type>5</type><format>mp3</format><name>Three</name>"
    "<artist>A</artist><album>Al_bum</album><musicgenre>Rock</musicgenre>"
    "<path>/m/3.mp3</path><size>3000000</size></dbitem>"
    "<dbitem><id>mu_d</id><type>5</type><format>mp3</format><name>Four</name>"
    "<artist>O#039Neil</artist><path>/m/4.mp3</path><size>4000000</size></dbitem>"
    "<dbitem><id>ph_e</id><type>0</type><format>jpg</format><path>/p/e.jpg</path>"
    "<size>3456789</size><name>Beach</name><sizeh>480</sizeh><sizew>640</sizew>"
    "<photogenre>Holiday</photogenre><magname></magname><issue></issue></dbitem>"
    "<dbitem><id>pl_f</id><type>8</type><name>Road#039s</name><noitems>1</noitems>"
    "<memid>mu_a</memid><size>1000000</size></dbitem>"
    "<dbitem><id>pa_g</id><type>2</type><name>Album</name><noitems>1</noitems>"
    "<memid>ph_e</memid><size>3456789</size></dbitem>";

class LibraryTree : public ItemListTest {
protected:
    LibraryTree() : ItemListTest(kLibrary) {}

    std::vector<std::string> Members(const char* group)
    {
        V out;
        for (auto m : db().GetDBItemMemIDs(group))
            out.push_back(StoredText(m));
        return out;
    }
    void Drop(const char* nodeKey)
    {
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(ItemListModel::kMimeType), "rows");
        tree()->scrollToItem(Node(nodeKey));
        const QPoint at = tree()->visualItemRect(Node(nodeKey)).center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree()->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree()->viewport(), &drop);
        delete mime;
    }
};

TEST_F(LibraryTree, FixedNodesAndValueNodes)
{
    // The fixed nodes with their captions; the top categories start expanded.
    EXPECT_EQ(Node("master")->text(0), QStringLiteral("DB"));
    EXPECT_EQ(Node("demo")->text(0), QStringLiteral("Demos / Downloads"));
    EXPECT_TRUE(Node("musicall")->isExpanded());
    EXPECT_FALSE(Node("artist")->isExpanded());
    EXPECT_FALSE(Node("photo")); // picture keys are no node keys
    EXPECT_FALSE(Node("photoall")->icon(0).isNull());
    EXPECT_EQ(w_->trvPSPCat()->topLevelItem(0)->text(0), QStringLiteral("PSP"));
    EXPECT_EQ(w_->nodPlaylists, Node("playlists"));
    EXPECT_EQ(SelectedNode(), "master");

    // Artists A, empty, A: "<Unknown>" and one node for A; the apostrophe shown as
    // typed, its stored form kept in the key.
    EXPECT_EQ(ChildKeys("artist"),
              (V{"filter_5_artist_", "filter_5_artist_A", "filter_5_artist_O#039Neil"}));
    EXPECT_EQ(Node("filter_5_artist_")->text(0), QStringLiteral("<Unknown>"));
    EXPECT_EQ(Node("filter_5_artist_O#039Neil")->text(0), QStringLiteral("O'Neil"));
    EXPECT_EQ(ChildKeys("photogenre"), (V{"filter_0_photogenre_", "filter_0_photogenre_Holiday"}));
    EXPECT_EQ(ChildKeys("videogenre"), V{"filter_3_vidgenre_"});
    EXPECT_EQ(ChildKeys("playlists"), V{"pl_f"});
    EXPECT_EQ(Node("pl_f")->text(0), QStringLiteral("Road's"));
    EXPECT_EQ(ChildKeys("photoalbums"), V{"pa_g"});
}

TEST_F(LibraryTree, ClosedBranchesShowTheLibraryOfTheLastRefresh)
{
    // A closed branch shows its expand sign; one with no nodes at all shows none.
    QAbstractItemModel* m = tree()->model();
    auto hasSign = [&](const char* key) {
        return m->hasChildren(tree()->indexFromItem(tree()->madeNode(QString::fromLatin1(key))));
    };
    EXPECT_TRUE(hasSign("artist"));
    EXPECT_TRUE(hasSign("playlists"));
    db().RemoveDBItem("pl_f");
    w_->RefreshCats();
    EXPECT_FALSE(hasSign("playlists"));

    // Values that changed after the last refresh reach a branch opened later only with
    // the next refresh, as they would had the branch been open all along.
    auto shown = [&](const char* key) {
        V out;
        QTreeWidgetItem* n = tree()->madeNode(QString::fromLatin1(key));
        for (int i = 0; i < n->childCount(); ++i)
            out.push_back(CategoryTree::keyOf(n->child(i)).toStdString());
        return out;
    };
    db().SetDBItemElement("mu_d", "artist", "Zed");
    db().SetDBItemElement("mu_a", "album", "New");
    tree()->expandItem(tree()->madeNode(QStringLiteral("artist")));
    EXPECT_EQ(shown("artist"),
              (V{"filter_5_artist_", "filter_5_artist_A", "filter_5_artist_O#039Neil"}));
    w_->RefreshCats();
    EXPECT_TRUE(tree()->madeNode(QStringLiteral("artist"))->isExpanded());
    EXPECT_EQ(shown("artist"), (V{"filter_5_artist_", "filter_5_artist_A", "filter_5_artist_Zed"}));
    tree()->expandItem(tree()->madeNode(QStringLiteral("album")));
    EXPECT_EQ(shown("album"),
              (V{"filter_5_album_", "filter_5_album_New", "filter_5_album_Al_bum"}));

    // A node under a closed branch that the program looks for is there.
    ClickNode("musicall");
    w_->JumpToGroup("pa_g");
    EXPECT_EQ(SelectedNode(), "pa_g");
}

TEST_F(LibraryTree, ChoosingNodesFillsTheViews)
{
    ClickNode("musicall");
    EXPECT_EQ(w_->iCurrListType, 5);
    EXPECT_EQ(Keys(), (V{"mu_a", "mu_b", "mu_c", "mu_d"}));
    EXPECT_TRUE(list()->isVisible());

    // Magazines: the value list of magazine names, and list type 1.
    ClickNode("magazines");
    EXPECT_EQ(w_->iCurrListType, 1);
    EXPECT_FALSE(w_->bShowingItems);
    EXPECT_EQ(model()->columns().size(), 1u);
    EXPECT_EQ(model()->columns()[0].key, QStringLiteral("filter_0_magname_"));
    EXPECT_EQ(model()->columns()[0].caption, QStringLiteral("Item"));
    EXPECT_EQ(FirstColumn(), (V{"<Unknown>", ""}));

    // Homebrew after music keeps the list type; the tile grid takes the place.
    ClickNode("musicall");
    ClickNode("homebrew");
    EXPECT_EQ(w_->iCurrListType, 5);
    EXPECT_TRUE(w_->hbgHBItems()->isVisible());
    EXPECT_TRUE(w_->cmdAddGame()->isVisible());
    EXPECT_FALSE(list()->isVisible());

    // A value node lists its items: the genre with "_" in it and the apostrophe.
    ClickNode("filter_5_musicgenre_Hip_Hop");
    EXPECT_EQ(Keys(), V{"mu_a"});
    EXPECT_TRUE(list()->isVisible());
    EXPECT_FALSE(w_->hbgHBItems()->isVisible());
    ClickNode("filter_5_artist_O#039Neil");
    EXPECT_EQ(Keys(), V{"mu_d"});
    ClickNode("filter_5_artist_");
    EXPECT_EQ(Keys(), V{"mu_b"});

    // Clicking the node already selected fills the view again.
    model()->clearRows();
    ClickNode("filter_5_artist_");
    EXPECT_EQ(Keys(), V{"mu_b"});
}

TEST_F(LibraryTree, AClickAlwaysShowsWhatWasClicked)
{
    // Back from another view to the category still selected in the tree.
    ClickNode("musicall");
    ClickNode("homebrew");
    ClickNode("homebrew");
    EXPECT_TRUE(w_->hbgHBItems()->isVisible());
    // Another view takes the middle (as a stick folder does) while the tree keeps its
    // selection.
    w_->FillListWithElement("artist", 5);
    ASSERT_EQ(SelectedNode(), "homebrew");
    ClickNode("homebrew");
    EXPECT_TRUE(w_->hbgHBItems()->isVisible());
    EXPECT_FALSE(list()->isVisible());

    // A right click selects quietly; the left click after it on the same node fills.
    ClickNode("musicall");
    QTest::mouseClick(tree()->viewport(), Qt::RightButton, {},
                      tree()->visualItemRect(Node("photoall")).center());
    EXPECT_EQ(SelectedNode(), "photoall");
    EXPECT_EQ(Keys(), (V{"mu_a", "mu_b", "mu_c", "mu_d"}));
    ClickNode("photoall");
    EXPECT_EQ(Keys(), V{"ph_e"});
    EXPECT_EQ(w_->iCurrListType, 0);

    // A click on the expand sign only opens the node; a key press chooses once.
    const QRect r = tree()->visualItemRect(Node("artist"));
    model()->clearRows();
    ClickNode("artist");
    const int rows = model()->rowCount();
    ASSERT_GT(rows, 0);
    model()->clearRows();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() - tree()->indentation() / 2, r.center().y()));
    EXPECT_EQ(model()->rowCount(), 0);
    QSignalSpy chosen(tree(), &CategoryTree::nodeChosen);
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Down);
    EXPECT_EQ(chosen.count(), 1);
}

TEST_F(LibraryTree, CaptionsAndValueRowsShowTheTextAsTyped)
{
    // Stored "#" and apostrophes read back as typed in the tree and in value rows, and
    // still find their items.
    db().SetDBItemElement("mu_c", "artist", "AC#1");
    db().SetDBItemElement("mu_a", "musicgenre", "Rock 'n' Roll");
    ASSERT_EQ(StoredText(db().GetDBItemNode("mu_c").child("artist")), "AC#0351");
    w_->RefreshCats();
    EXPECT_EQ(Node("filter_5_artist_AC#0351")->text(0), QStringLiteral("AC#1"));
    ClickNode("filter_5_artist_AC#0351");
    EXPECT_EQ(Keys(), V{"mu_c"});

    ClickNode("artist");
    const V rows = FirstColumn();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "AC#1"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "O'Neil"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "AC#0351"), rows.end());
    // A double click on a value row lists its items.
    const int row = static_cast<int>(std::find(rows.begin(), rows.end(), "AC#1") - rows.begin());
    DoubleClickCell(row, 0);
    EXPECT_EQ(Keys(), V{"mu_c"});

    ClickNode("musicgenre");
    const V genres = FirstColumn();
    EXPECT_NE(std::find(genres.begin(), genres.end(), "Rock 'n' Roll"), genres.end());
}

TEST_F(LibraryTree, LongCaptionsCanBeReadWhole)
{
    const QString name =
        QStringLiteral("An Artist Whose Name Is Much Longer Than The Tree Is Wide, And Then Some");
    db().SetDBItemElement("mu_c", "artist", name.toStdString());
    w_->RefreshCats();
    Node("artist")->setExpanded(true);
    Settle();
    QTreeWidgetItem* n = Node("filter_5_artist_" + name.toStdString());
    ASSERT_NE(n, nullptr);
    // Not cut: the column holds the whole caption and the tree scrolls sideways to it.
    EXPECT_GE(tree()->visualItemRect(n).width(), tree()->fontMetrics().horizontalAdvance(name));
    EXPECT_GT(tree()->horizontalScrollBar()->maximum(), 0);
    // Short captions still take the whole row: a click right of one chooses its node.
    const QRect music = tree()->visualItemRect(Node("musicall"));
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {},
                      QPoint(tree()->viewport()->width() - 4, music.center().y()));
    EXPECT_EQ(SelectedNode(), "musicall");
    // Where the caption runs out of view, a tip shows it whole.
    tree()->scrollToItem(n);
    tree()->horizontalScrollBar()->setValue(0);
    const QRect r = tree()->visualItemRect(n);
    const QPoint at(std::min(r.left() + 40, tree()->viewport()->width() - 2), r.center().y());
    QHelpEvent tip(QEvent::ToolTip, at, tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree()->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), name);
    QToolTip::hideText();
}

TEST_F(LibraryTree, ThePathColumnTakesTheFreeWidth)
{
    auto check = [&](const char* node) {
        SCOPED_TRACE(node);
        ClickNode(node);
        const int path = Col("path");
        ASSERT_EQ(path, model()->columnCount() - 1);
        int others = 0;
        for (int c = 0; c < path; ++c)
            others += list()->columnWidth(c);
        EXPECT_EQ(list()->columnWidth(path), std::max(list()->header()->sectionSizeHint(path),
                                                      list()->viewport()->width() - others));
    };
    w_->resizeOuterTwips(20000, 9045);
    Settle();
    check("musicall");
    check("photoall");
    // The window grows: the path column with it.
    w_->resizeOuterTwips(26000, 9045);
    Settle();
    check("photoall");
    check("videoall");
    // Wider than the list: the title gives up half its width at most, the path keeps
    // the width of its caption and the list scrolls.
    w_->resizeOuterTwips(kMainMinOuterWidth, 9045);
    Settle();
    check("musicall");
    EXPECT_EQ(list()->columnWidth(0), TwipsToPixelsX(2880, w_) / 2);
    // A value list's single column fills the list.
    ClickNode("artist");
    EXPECT_EQ(list()->columnWidth(0), list()->viewport()->width());
}

TEST_F(LibraryTree, AValueListAfterTheTilesIsNotCoveredByTheTileButton)
{
    ClickNode("homebrew");
    ASSERT_TRUE(w_->cmdAddGame()->isVisible());
    ClickNode("artist");
    EXPECT_TRUE(list()->isVisible());
    EXPECT_FALSE(w_->cmdAddGame()->isVisible());
    EXPECT_FALSE(w_->bShowingItems);
}

TEST_F(LibraryTree, VideosMakeRoomForTheThumbnailInThumbnailMode)
{
    pf_.app.options.gVidThumbMode = 4;
    ClickNode("videoall");
    EXPECT_TRUE(w_->imgThumb()->isVisible());
    EXPECT_TRUE(w_->layout().thumbVisible);
    ClickNode("musicall");
    EXPECT_FALSE(w_->imgThumb()->isVisible());
    EXPECT_FALSE(w_->layout().thumbVisible);
}

TEST_F(LibraryTree, RenamesRefusedAndAccepted)
{
    auto opens = [&](const char* key) {
        tree()->editItem(Node(key));
        const bool open = tree()->isEditing();
        if (open)
            tree()->closePersistentEditor(Node(key));
        return open;
    };
    EXPECT_FALSE(opens("photoall"));
    EXPECT_FALSE(opens("gameall"));
    EXPECT_FALSE(opens("filter_5_artist_A")); // a value node: renaming changes no item
    EXPECT_FALSE(opens("filter_5_artist_"));

    auto rename = [&](const char* key, const char* text) {
        tree()->editItem(Node(key));
        ASSERT_TRUE(tree()->isEditing()) << key;
        auto* e = tree()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(e, nullptr);
        e->setText(QString::fromLatin1(text));
        QTest::keyClick(e, Qt::Key_Return);
        Settle();
    };
    rename("pl_f", "Night Drive");
    EXPECT_EQ(db().GetDBItemElement("pl_f", "name"), "Night Drive");
    EXPECT_EQ(Node("pl_f")->text(0), QStringLiteral("Night Drive"));
    const std::string before = db().toString();
    rename("artist", "Performer");
    EXPECT_EQ(Node("artist")->text(0), QStringLiteral("Performer"));
    EXPECT_EQ(db().toString(), before);
}

TEST_F(LibraryTree, DropAddsRowsToAGroupOfTheListsKind)
{
    ClickNode("musicall");
    SelectRows({0, 1, 2});
    EXPECT_EQ(w_->sSelectedIDs, (V{"mu_a", "mu_b", "mu_c"}));
    // Onto the photo album nothing; onto the playlist the songs not yet in it.
    Drop("pa_g");
    EXPECT_EQ(Members("pa_g"), V{"ph_e"});
    Drop("pl_f");
    EXPECT_EQ(Members("pl_f"), (V{"mu_a", "mu_b", "mu_c"}));
    EXPECT_EQ(db().GetDBItemElement("pl_f", "noitems"), "3");
    // Onto a category, a value node or "<Unknown>": nothing.
    for (const char* key : {"homebrew", "playlists", "filter_5_artist_A", "filter_5_artist_"})
        Drop(key);
    EXPECT_EQ(Members("pl_f"), (V{"mu_a", "mu_b", "mu_c"}));

    // Photos onto the album while the photo list was chosen.
    ClickNode("photoall");
    SelectRows({0});
    Drop("pl_f");
    Drop("pa_g");
    EXPECT_EQ(Members("pa_g"), V{"ph_e"}); // already a member
    EXPECT_EQ(Members("pl_f").size(), 3u);

    // Rows of a value list carry no ids.
    ClickNode("artist");
    w_->iCurrListType = 5;
    SelectRows({0, 1});
    Drop("pl_f");
    EXPECT_EQ(Members("pl_f").size(), 3u);
}

TEST_F(LibraryTree, RebuildKeepsTheSelectionWhereItCan)
{
    ClickNode("pl_f");
    w_->RefreshCats();
    EXPECT_EQ(SelectedNode(), "pl_f");
    // The group goes: its parent is selected, and nothing is filled by that.
    ClickNode("musicall");
    ClickNode("pl_f");
    const int rows = model()->rowCount();
    DeleteDBItem(pf_.app, "pl_f", false);
    w_->RefreshCats();
    EXPECT_EQ(SelectedNode(), "playlists");
    EXPECT_EQ(model()->rowCount(), rows);
    // A right-button press selects a node without choosing it.
    QTest::mouseClick(tree()->viewport(), Qt::RightButton, {},
                      tree()->visualItemRect(Node("videoall")).center());
    EXPECT_EQ(SelectedNode(), "videoall");
    EXPECT_EQ(w_->iCurrListType, 5);
}

} // namespace
} // namespace korvi

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::ItemListTest;

// The fixtures' music added as the program adds it, then shown as the user sees it. With
// KORVI_SCREENSHOT_DIR set the window is saved there as a PNG.
TEST_F(ItemListTest, AddedFixturesShowInTheTreeAndTheList)
{
    if (!test::HaveFixtures())
        GTEST_SKIP() << "shared fixtures not found";
    for (const char* name : {"id3v1v2-combined.mp3", "id3v22-test.mp3", "silence-44-s.mp3",
                             "97-unknown-23-update.mp3"}) {
        const fs::path copy = pf_.dir.path() / "music" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(test::FixturesDir() / "id3" / name, copy);
        AddFileToDB(pf_.app, copy.string());
    }
    w_->RefreshCats();
    ClickNode("musicall");
    EXPECT_EQ(model()->rowCount(), 4);
    EXPECT_GT(ChildKeys("artist").size(), 1u);
    w_->resizeOuterTwips(14895, 9045);
    Settle();
    const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(w_->grab().save(QDir(dir).filePath(QStringLiteral("frmMain_library.png"))));
    }
}

} // namespace
} // namespace korvi
