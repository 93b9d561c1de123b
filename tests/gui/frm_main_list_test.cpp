// The item list: cell texts, value lists, second-click editing (with the tag of a music
// file), the Delete key, double-clicks and the pop-up menu's entries.

#include "item_list_fixture.h"

#include "controls/twips.h"
#include "core/library/adding.h"
#include "core/library/groups.h"
#include "core/library/item_model.h"
#include "core/library/list_texts.h"
#include "readers/id3.h"
#include "support/format_builders.h"
#include "ui/views/hb_grid.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QImage>
#include <QMenu>

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include <malloc.h>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::ItemListTest;
using guitest::LibraryWith;
using V = std::vector<std::string>;

const char* kLibrary =
    "<dbitem><id>ph_a</id><type>0</type><format>jpg</format><path>/p/a.jpg</path>"
    "<size>3456789</size><name>Beach</name><sizeh>480</sizeh><sizew>640</sizew>"
    "<photogenre>Holiday</photogenre><magname>Mag</magname><issue>7</issue></dbitem>"
    "<dbitem><id>ph_b</id><type>0</type><format>png</format><path>/p/b.png</path>"
    "<size>lots</size><name>Odd</name><sizeh>480</sizeh></dbitem>"
    "<dbitem><id>mu_c</id><type>5</type><format>mp3</format><name>Song</name>"
    "<artist>A</artist><album>B</album><musicgenre>Pop</musicgenre>"
    "<path>/m/c.mp3</path><size>4000000</size></dbitem>"
    "<dbitem><id>mu_d</id><type>5</type><format>mp3</format><name>Quiet</name>"
    "<artist></artist><path>/m/d.mp3</path><size>1000000</size></dbitem>"
    "<dbitem><id>mu_e</id><type>5</type><format>mp3</format><name>Irish</name>"
    "<artist>O#039Neil</artist><path>/m/e.mp3</path><size>1000000</size></dbitem>"
    "<dbitem><id>mu_f</id><type>5</type><format>wav</format><path>/m/f.wav</path>"
    "<size>1</size></dbitem>"
    "<dbitem><id>pl_g</id><type>8</type><name>Mix</name><noitems>12</noitems>"
    "<memid>mu_c</memid><memid>mu_gone</memid><memid>mu_e</memid><size>12345678</size></dbitem>"
    "<dbitem><id>ma_h</id><type>1</type><name>Mag</name><noitems>3</noitems>"
    "<memid>ph_a</memid><memid>ph_b</memid></dbitem>";

class ItemList : public ItemListTest {
protected:
    ItemList() : ItemListTest(kLibrary) {}

    fs::path MakePhoto(const std::string& name)
    {
        fs::path p = pf_.dir.path() / "media" / name;
        fs::create_directories(p.parent_path());
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        EXPECT_TRUE(img.save(QString::fromStdString(p.string()), "PNG"));
        return p;
    }
    std::vector<bool> Shown(std::initializer_list<const char*> names)
    {
        std::vector<bool> out;
        for (const char* n : names)
            out.push_back(w_->menuAction(QString::fromLatin1(n))->isVisible());
        return out;
    }
    // A right-click on a row; the menu that pops up, or null.
    QMenu* RightClick(int row, int column = 0)
    {
        for (QMenu* m : {w_->mnuRMB(), w_->mnuPSPRMB()})
            m->hide();
        ClickCell(row, column, Qt::RightButton);
        for (QMenu* m : {w_->mnuRMB(), w_->mnuPSPRMB()})
            if (m->isVisible()) {
                m->hide();
                return m;
            }
        return nullptr;
    }
};

TEST_F(ItemList, CellTextsOfItemsAndGroups)
{
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    w_->FillList(0);
    QStringList captions;
    for (const auto& c : model()->columns())
        captions << c.caption;
    EXPECT_EQ(captions, (QStringList{"Title", "Dimentions", "Format", "Genre", "Magazine Name",
                                     "Issue", "Size", "Path"}));
    EXPECT_EQ(Keys(), (V{"ph_a", "ph_b"}));
    EXPECT_EQ(Cell(0, "dims"), "640 X 480");
    EXPECT_EQ(Cell(0, "size"), "3.46 Mb");
    EXPECT_EQ(Cell(0, "magname"), "Mag");
    EXPECT_EQ(Cell(1, "dims"), " X 480"); // no width
    EXPECT_EQ(Cell(1, "size"), "");       // not a number
    EXPECT_EQ(model()->data(model()->index(0, Col("size")), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));

    w_->FillList(8);
    EXPECT_EQ(Cell(0, "title"), "Mix");
    EXPECT_EQ(Cell(0, "format"), "12 tracks");
    EXPECT_EQ(Cell(0, "size"), "12.35MB");
    EXPECT_EQ(Cell(0, "artist"), "");

    // A magazine without a size gets one, shown at once.
    w_->FillList(1);
    EXPECT_EQ(Cell(0, "format"), "3 pages");
    EXPECT_EQ(db().GetDBItemElement("ma_h", "size"), "3456789");
    EXPECT_EQ(Cell(0, "size"), "3.46MB");

    // Types that fill nothing leave an empty item list on show.
    w_->FillList(7);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_TRUE(list()->isVisible());
}

// While alive, the memory of the documents made meanwhile is zeroed as it is freed, so
// that a row still holding a freed item reads nothing instead of the old bytes. Memory
// from before goes back through the functions it came from.
class ScribbleFreedXml {
public:
    ScribbleFreedXml()
        : allocate_(pugi::get_memory_allocation_function()),
          deallocate_(pugi::get_memory_deallocation_function())
    {
        previous_ = deallocate_;
        pugi::set_memory_management_functions(Allocate, Deallocate);
    }
    ~ScribbleFreedXml() { pugi::set_memory_management_functions(allocate_, deallocate_); }

private:
    static std::unordered_set<void*>& Mine()
    {
        static std::unordered_set<void*> mine;
        return mine;
    }
    static void* Allocate(std::size_t size)
    {
        void* p = std::malloc(size);
        if (p)
            Mine().insert(p);
        return p;
    }
    static void Deallocate(void* p)
    {
        if (!Mine().erase(p))
            return previous_(p);
        explicit_bzero(p, malloc_usable_size(p)); // a memset before free is dropped
        std::free(p);
    }

    pugi::allocation_function allocate_;
    pugi::deallocation_function deallocate_;
    static inline pugi::deallocation_function previous_ = nullptr;
};

// A filled list holds its items until a row is asked for: an item removed, or the whole
// library loaded again, before that must leave every row with its own id.
TEST_F(ItemList, RowsKeepTheirIdsWhenItemsGo)
{
    ScribbleFreedXml scribble;
    ASSERT_TRUE(db().loadString(LibraryWith(kLibrary)).ok); // made while scribbling
    w_->FillList(5);
    db().RemoveDBItem("mu_d");
    EXPECT_EQ(Keys(), (V{"mu_c", "mu_d", "mu_e", "mu_f"}));
    EXPECT_EQ(Cell(0, "title"), "Song");
    EXPECT_EQ(Cell(1, "title"), ""); // no longer in the library

    w_->FillList(5);
    ASSERT_TRUE(db().loadString(LibraryWith("<dbitem><id>mu_e</id><type>5</type>"
                                            "<name>Again</name></dbitem>"))
                    .ok);
    EXPECT_EQ(Keys(), (V{"mu_c", "mu_e", "mu_f"}));
    EXPECT_EQ(Cell(0, "title"), "");
    EXPECT_EQ(Cell(1, "title"), "Again");
}

TEST_F(ItemList, ValueListsAndTheirItems)
{
    ClickNode("artist");
    EXPECT_EQ(FirstColumn(), (V{"<Unknown>", "A", "", "O'Neil"}));
    EXPECT_EQ(Keys(), (V{"", "", "", ""}));
    EXPECT_FALSE(list()->editingMode());

    // "<Unknown>": the songs whose artist is empty, not those without an artist.
    DoubleClickCell(0, 0);
    EXPECT_EQ(Keys(), V{"mu_d"});
    EXPECT_TRUE(w_->bShowingItems);
    EXPECT_EQ(model()->columns().size(), 7u);

    ClickNode("musicall");
    ClickNode("artist");
    DoubleClickCell(3, 0);
    EXPECT_EQ(Keys(), V{"mu_e"});
    EXPECT_EQ(Cell(0, "artist"), "O'Neil");

    // The Delete key on a value list asks nothing and deletes nothing.
    ClickNode("musicall");
    ClickNode("artist");
    SelectRows({1});
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_TRUE(messages_.empty());
}

// Each list sets its own column widths, whatever list was on show before: the design
// width or that of the caption, and the path takes the width the others leave.
TEST_F(ItemList, EachListSetsItsOwnColumnWidths)
{
    w_->resizeOuterTwips(30000, 9045);
    Settle();
    ItemListView* v = list();
    auto design = [&](const QString& key) {
        for (int type : {0, 3, 5})
            for (const ListColumn& c : ItemListColumns(type))
                if (key == QLatin1String(c.key))
                    return c.widthTwips ? TwipsToPixelsX(c.widthTwips, w_)
                                        : v->header()->sectionSizeHint(Col(c.key));
        return -1;
    };
    for (const char* node :
         {"artist", "musicall", "photoall", "musicall", "videoall", "artist", "photoall"}) {
        SCOPED_TRACE(node);
        ClickNode(node);
        const auto& cols = model()->columns();
        int total = 0;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const int width = v->columnWidth(static_cast<int>(i));
            total += width;
            if (cols.size() > 1 && cols[i].key != QLatin1String("path")) {
                EXPECT_EQ(width, design(cols[i].key)) << cols[i].key.toStdString();
            }
        }
        EXPECT_EQ(total, v->viewport()->width());
    }
}

TEST_F(ItemList, SecondClickEditsUnlockedCells)
{
    ClickNode("musicall");
    const int row = Row("mu_c");
    ClickCell(row, Col("title"));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_FALSE(list()->isEditing());

    // Locked columns never open the editor.
    for (const char* locked : {"path", "size", "format"}) {
        ClickCell(row, Col(locked));
        ClickCell(row, Col(locked));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        EXPECT_FALSE(list()->isEditing()) << locked;
    }

    // " Rock " is stored trimmed and shown as typed.
    EditCell(row, Col("musicgenre"), QStringLiteral(" Rock "));
    EXPECT_EQ(db().GetDBItemElement("mu_c", "musicgenre"), "Rock");
    EXPECT_EQ(Cell(row, "musicgenre"), " Rock ");
    EXPECT_TRUE(list()->editingMode());

    // Blanks around the old text write nothing.
    const std::string before = db().toString();
    EditCell(row, Col("album"), QStringLiteral("  B "));
    EXPECT_EQ(db().toString(), before);
    EXPECT_EQ(Cell(row, "album"), "B");

    // A photo's title writes its name. A new genre reaches the tree only after the
    // edit's event has returned.
    ClickNode("photoall");
    EditCell(Row("ph_a"), Col("title"), QStringLiteral("Sunset"));
    EXPECT_EQ(db().GetDBItemElement("ph_a", "name"), "Sunset");
    int ends = 0;
    auto probe = QObject::connect(list(), &ItemListView::editEnded, list(), [&] {
        ++ends;
        EXPECT_FALSE(Node("filter_0_photogenre_Sunny"));
    });
    EditCell(Row("ph_a"), Col("photogenre"), QStringLiteral("Sunny"));
    QObject::disconnect(probe);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(Node("filter_0_photogenre_Sunny"));
}

TEST_F(ItemList, EditingAMusicTitleRewritesItsTag)
{
    if (!test::HaveFixtures())
        GTEST_SKIP() << "shared fixtures not found";
    const fs::path tagged = pf_.dir.path() / "tagged.mp3";
    const fs::path bare = pf_.dir.path() / "bare.mp3";
    fs::copy_file(test::FixturesDir() / "id3" / "id3v1v2-combined.mp3", tagged);
    fs::copy_file(test::FixturesDir() / "id3" / "no-tags.mp3", bare);
    const std::string t = AddFileToDB(pf_.app, tagged.string());
    const std::string b = AddFileToDB(pf_.app, bare.string());
    ClickNode("musicall");

    // Without a tag: the name and the cell change, no tag is written and the tree stays.
    const std::string bareBytes = test::ReadWholeFile(bare);
    db().SetDBItemElement("mu_c", "artist", "Not Yet Shown");
    EditCell(Row(b), Col("title"), QStringLiteral("Bare Title"));
    Settle();
    EXPECT_EQ(db().GetDBItemElement(b, "name"), "Bare Title");
    EXPECT_EQ(Cell(Row(b), "title"), "Bare Title");
    EXPECT_EQ(test::ReadWholeFile(bare), bareBytes);
    EXPECT_FALSE(Node("filter_5_artist_Not Yet Shown"));

    // With a tag: the tag gets the new title and the tree is rebuilt.
    ID3Tag old;
    ASSERT_TRUE(ReadID3v2Tag(tagged, old));
    EditCell(Row(t), Col("title"), QStringLiteral("New Title"));
    Settle();
    ID3Tag now;
    ASSERT_TRUE(ReadID3v2Tag(tagged, now));
    EXPECT_EQ(now.Title, "New Title");
    EXPECT_EQ(now.Artist, old.Artist);
    EXPECT_TRUE(Node("filter_5_artist_Not Yet Shown"));
}

// A tag that cannot be written leaves the cell and the library on what the file holds,
// and the user is told why.
TEST_F(ItemList, ATitleTheFileCannotTakeKeepsTheOldTitle)
{
    const test::Bytes original =
        test::Cat({test::ID3v2Builder(3).text("TIT2", "Old Title").build(), test::Audio(5000)});
    const fs::path song = pf_.dir.write("music/song.mp3", original);
    const std::string id = AddFileToDB(pf_.app, song.string());
    // A second name: the larger tag cannot be written without splitting the two.
    fs::create_hard_link(song, pf_.dir.path() / "music" / "same song.mp3");
    ClickNode("musicall");
    messages_.clear();

    EditCell(Row(id), Col("title"), QStringLiteral("A title much longer than the old one"));
    EXPECT_EQ(Cell(Row(id), "title"), "Old Title");
    EXPECT_EQ(db().GetDBItemElement(id, "name"), "Old Title");
    EXPECT_EQ(test::ReadAll(song), original);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("Could not write the tag of " + song.string()), std::string::npos)
        << messages_[0];
}

TEST_F(ItemList, DeleteKeyRemovesItemsAndTheirFiles)
{
    const fs::path files[] = {MakePhoto("one.png"), MakePhoto("two.png"), MakePhoto("three.png")};
    std::vector<std::string> ids;
    for (const fs::path& f : files)
        ids.push_back(AddFileToDB(pf_.app, f.string()));
    // An album of one of them goes with it.
    CreateGroup(pf_.app, {ids[1]}, "Trip", ItemType::PhotoAlbum);
    w_->RefreshCats();
    ASSERT_EQ(ChildKeys("photoalbums").size(), 1u);

    ClickNode("photoall");
    SelectRows({Row(ids[0]), Row(ids[1]), Row(ids[2])});
    answers_ = {MsgAnswer::No};
    QTest::keyClick(list(), Qt::Key_Delete);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              "This will remove the file(s) from the DB and from your computer, are you sure?");
    EXPECT_EQ(titles_[0], "Delete Group?");
    EXPECT_EQ(defaults_[0], MsgAnswer::No);
    EXPECT_EQ(model()->rowCount(), 5);
    for (const fs::path& f : files)
        EXPECT_TRUE(fs::exists(f));

    answers_ = {MsgAnswer::Yes};
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(Keys(), (V{"ph_a", "ph_b"}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(fs::exists(files[i]));
        EXPECT_FALSE(db().GetDBItemNode(ids[i]));
    }
    EXPECT_TRUE(ChildKeys("photoalbums").empty());

    // Nothing selected: nothing asked.
    list()->clearSelection();
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(ItemList, DoubleClickOnGroupsListsTheirMembers)
{
    ClickNode("photoall");
    w_->FillList(1);
    DoubleClickCell(0, 0);
    EXPECT_EQ(Keys(), (V{"ph_a", "ph_b"}));
    EXPECT_EQ(model()->columns()[1].key, QStringLiteral("dims"));
    EXPECT_EQ(Cell(0, "dims"), "640 X 480");
    EXPECT_EQ(Cell(0, "photogenre"), ""); // members show fewer cells
    EXPECT_EQ(SelectedNode(), "photoall");

    ClickNode("playlists");
    DoubleClickCell(0, 0);
    EXPECT_EQ(SelectedNode(), "pl_g");
    EXPECT_EQ(Keys(), (V{"mu_c", "mu_e"})); // a member that is gone is left out
    EXPECT_EQ(Cell(0, "artist"), "A");
    EXPECT_EQ(Cell(0, "musicgenre"), "");
}

TEST_F(ItemList, PopupEntriesFollowTheListType)
{
    const std::initializer_list<const char*> byType = {
        "mnuPhotoGroup", "mnuVideoGroup", "mnuMusicGroup", "mnuSep2",
        "mnuDelGroup",   "mnuRemoveTop",  "mnuThumbnail"};
    using B = std::vector<bool>;
    // No type chosen yet: everything as created.
    w_->FillList(5);
    ASSERT_EQ(RightClick(0), w_->mnuRMB());
    EXPECT_EQ(Shown(byType), B(7, true));
    EXPECT_TRUE(Shown({"mnuAddToTransfer", "mnuRename", "mnuMultiTag"}) == B(3, true));

    struct Case {
        const char* node;
        B shown;
    } cases[] = {
        {"photoall", {true, false, false, true, false, true, false}},
        {"videoall", {false, true, false, true, false, true, true}},
        {"musicall", {false, false, true, true, false, true, false}},
        {"playlists", {false, false, false, false, true, false, false}},
    };
    for (const Case& c : cases) {
        ClickNode(c.node);
        if (model()->rowCount() == 0)
            w_->FillList(5); // no videos: any rows will do
        ASSERT_EQ(RightClick(0), w_->mnuRMB()) << c.node;
        EXPECT_EQ(Shown(byType), c.shown) << c.node;
    }
    // A filter list reached from the tree keeps the entries of the list type before it.
    ClickNode("filter_5_artist_A");
    ASSERT_EQ(RightClick(0), w_->mnuRMB());
    EXPECT_EQ(Shown(byType), cases[3].shown);

    // One row on a locked column: no tag editing for all items. Inside a group: remove.
    ClickNode("musicall");
    EXPECT_EQ(RightClick(0, Col("path")), w_->mnuRMB());
    EXPECT_FALSE(w_->menuAction("mnuMultiTag")->isVisible());
    EXPECT_FALSE(w_->menuAction("mnuRemFromGroup")->isVisible());
    ClickNode("pl_g");
    w_->JumpToGroup("pl_g");
    EXPECT_EQ(RightClick(0, Col("title")), w_->mnuRMB());
    EXPECT_TRUE(w_->menuAction("mnuMultiTag")->isVisible());
    EXPECT_TRUE(w_->menuAction("mnuRemFromGroup")->isVisible());

    // Below the last row: no menu.
    for (QMenu* m : {w_->mnuRMB(), w_->mnuPSPRMB()})
        m->hide();
    QTest::mouseClick(list()->viewport(), Qt::RightButton, {},
                      QPoint(5, list()->viewport()->height() - 3));
    EXPECT_FALSE(w_->mnuRMB()->isVisible());
}

TEST_F(ItemList, TileGridHandOffAndEvents)
{
    ASSERT_TRUE(
        db().loadString(LibraryWith("<dbitem><id>hb_x</id><type>9</type><format>1.5</format>"
                                    "<path>/g/x</path><size>2048</size><name>Game</name>"
                                    "<iconpath>/i.png</iconpath><backpath>/b.png</backpath>"
                                    "</dbitem>"))
            .ok);
    ClickNode("homebrew");
    ASSERT_EQ(w_->hbgHBItems()->Items().size(), 1u);
    EXPECT_EQ(w_->hbgHBItems()->Items()[0].Line3, "2kb");
    w_->hbgHBItems_IconDragStart("hb_x");
    EXPECT_EQ(w_->sSelectedIDs, V{"hb_x"});
    w_->hbgHBItems_ItemClick(1, "hb_other");
    EXPECT_EQ(w_->sSelectedIDs, V{"hb_x"});
    w_->hbgHBItems_ItemClick(2, "hb_other");
    EXPECT_EQ(w_->sSelectedIDs, V{"hb_other"});
    EXPECT_TRUE(w_->mnuHB()->isVisible());
    w_->mnuHB()->hide();
}

} // namespace
} // namespace korvi
