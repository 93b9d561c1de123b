// The transfer list and the capacity bar: adding from the pop-up menus and by dropping,
// the free-space test, refusals, the Delete key, Clear, and the bar drawn from the
// stick's space.

#include "item_list_fixture.h"

#include "controls/twips.h"
#include "saves/view/save_list_panel.h"
#include "saves/view/save_manager.h"
#include "ui/dialogs/frm_error.h"
#include "ui/main_window/send_to_psp.h"
#include "ui/views/sync_list_model.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include <memory>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::ItemListTest;
using V = std::vector<std::string>;

const char* kLibrary =
    "<dbitem><id>mu_song</id><type>5</type><format>mp3</format><name>Song</name>"
    "<artist>Band</artist><path>/m/song.mp3</path><size>1000000</size></dbitem>"
    "<dbitem><id>ph_pic</id><type>0</type><format>jpg</format><name>Picture</name>"
    "<path>/p/pic.jpg</path><size>1</size></dbitem>"
    "<dbitem><id>pa_album</id><type>2</type><name>Holiday</name><noitems>0</noitems>"
    "<size>1E+08</size></dbitem>"
    "<dbitem><id>vd_clip</id><type>3</type><format>mp4</format><name>Clip</name>"
    "<path>/v/clip.mp4</path><size>100000000</size></dbitem>";

class TransferListWindow : public ItemListTest {
protected:
    TransferListWindow() : ItemListTest(kLibrary) {}

    void SetUp() override
    {
        ItemListTest::SetUp();
        if (w_)
            tester_ = std::make_unique<QAbstractItemModelTester>(
                w_->grdSyncModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    SyncListView* sync() { return w_->grdSync(); }
    SyncListModel* syncModel() { return w_->grdSyncModel(); }
    V Listed()
    {
        V ids;
        w_->FormSyncList(ids);
        return ids;
    }
    std::string SyncText(int row)
    {
        return syncModel()->index(row, 1).data().toString().toStdString();
    }
    // Chooses a category, selects the item list's rows and picks "Add to Transfer List".
    void AddFromPopup(const std::string& category, std::initializer_list<int> rows)
    {
        ClickNode(category);
        SelectRows(rows);
        w_->menuAction(QStringLiteral("mnuAddToTransfer"))->trigger();
    }
    void DropOnList()
    {
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(ItemListModel::kMimeType), "ignored");
        const QPoint at = sync()->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(sync()->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(sync()->viewport(), &drop);
        delete mime;
    }
    // The refusal windows shown so far: heading and items of each.
    std::vector<std::pair<std::string, QStringList>> Reports()
    {
        std::vector<std::pair<std::string, QStringList>> out;
        for (frmError* e : host_.windows().errorWindows())
            out.emplace_back(e->labText()->text().toStdString(), e->items());
        return out;
    }
    // A stick with the given space, connected by the device poll.
    std::string Connect(std::uint64_t freeBytes, std::uint64_t totalBytes)
    {
        const std::string stick = PlugIn();
        volumes_->setSpace(stick, freeBytes, totalBytes);
        EXPECT_TRUE(Poll(w_));
        EXPECT_TRUE(pf_.app.device.gPSPConnected);
        return stick;
    }
    QLabel* Bar(const char* name) { return w_->findChild<QLabel*>(QString::fromLatin1(name)); }
    std::string BarText(const char* name) { return Bar(name)->text().toStdString(); }
    // A bar part's left and width in pixels, for a place given in twips.
    std::pair<int, int> Px(double left, double width)
    {
        return {TwipsToPixelsX(left, w_), TwipsToPixelsX(width, w_)};
    }
    std::pair<int, int> Placed(const char* name) { return {Bar(name)->x(), Bar(name)->width()}; }

    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(TransferListWindow, PopupAddsPicturedRowsOnceEach)
{
    AddFromPopup("musicall", {0});
    // A photo album is taken like any group.
    AddFromPopup("photoalbums", {0});
    ASSERT_EQ(syncModel()->rowCount(), 2);
    EXPECT_EQ(SyncText(0), "Song - Band");
    EXPECT_EQ(SyncText(1), "Holiday");
    for (int r = 0; r < 2; ++r)
        EXPECT_FALSE(syncModel()->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(syncModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Item"));
    EXPECT_TRUE(Reports().empty());

    // Again: refused under "already in the transfer list", with the file's path.
    AddFromPopup("musicall", {0});
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].first, "The following files were already in the transfer list");
    EXPECT_EQ(Reports()[0].second, QStringList{QStringLiteral("/m/song.mp3")});
    EXPECT_EQ(Listed(), (V{"mu_song", "pa_album"}));
    EXPECT_TRUE(w_->InvalidFiles.empty());
    // Without a stick nothing is measured and the bar stays hidden.
    EXPECT_TRUE(Bar("labEmpty")->isHidden());
    EXPECT_TRUE(Bar("imgFull")->isHidden());
}

TEST_F(TransferListWindow, FreeSpaceIsFilledExactlyThenRefused)
{
    Connect(1000000, 1000000000);
    w_->AddToTransferList("mu_song"); // exactly the free space
    EXPECT_EQ(Listed(), V{"mu_song"});
    AddFromPopup("photoall", {0}); // one byte more
    EXPECT_EQ(Listed(), V{"mu_song"});
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].first,
              "There is not enough space on your PSP for the following files to be transferred");
    EXPECT_EQ(Reports()[0].second, QStringList{QStringLiteral("Picture")});
}

TEST_F(TransferListWindow, CapacityBarFollowsTheStickAndTheList)
{
    const std::string stick = Connect(400000000, 1000000000);
    EXPECT_EQ(BarText("labEmpty"), "40% Free");
    EXPECT_EQ(BarText("labFull"), "60% Used");
    EXPECT_EQ(BarText("labFullSpace"), "600 Mb");
    EXPECT_EQ(BarText("labEmptySpace"), "400 Mb");
    for (const char* shown :
         {"labEmpty", "labFull", "labFullSpace", "labEmptySpace", "imgEmpty", "imgFull"})
        EXPECT_TRUE(Bar(shown)->isVisible()) << shown;
    EXPECT_EQ(Placed("imgEmpty"), Px(3717, 2478));
    EXPECT_EQ(Placed("imgFull"), Px(120, 3597));
    EXPECT_TRUE(Bar("imgProject")->isHidden());
    EXPECT_FALSE(Bar("imgEmpty")->pixmap().isNull());

    // 100 000 000 bytes listed: the yellow part over the start of the green one.
    w_->AddToTransferList("vd_clip");
    EXPECT_TRUE(Bar("imgProject")->isVisible());
    EXPECT_EQ(Placed("imgProject"), Px(3717, 619.5));

    // Two rows selected and Delete: both go and the bar loses its yellow part.
    w_->AddToTransferList("pa_album");
    sync()->selectAll();
    sync()->setFocus();
    QTest::keyClick(sync(), Qt::Key_Delete);
    EXPECT_EQ(syncModel()->rowCount(), 0);
    EXPECT_TRUE(Bar("imgProject")->isHidden());
    EXPECT_TRUE(Bar("imgEmpty")->isVisible());

    // Removing the stick hides the bar; the list stays.
    w_->AddToTransferList("ph_pic");
    ASSERT_TRUE(volumes_->unmount(stick));
    ASSERT_TRUE(Poll(w_));
    EXPECT_TRUE(Bar("labEmpty")->isHidden());
    EXPECT_TRUE(Bar("imgProject")->isHidden());
    EXPECT_EQ(Listed(), V{"ph_pic"});
}

TEST_F(TransferListWindow, CapacityFiguresShowEveryDigit)
{
    // Right-aligned figures keep their right edge and grow to the left as far as their
    // text needs; nothing leaves the status frame.
    const int emptyRight = Bar("labEmptySpace")->geometry().right();
    const std::string stick = Connect(1, 2);
    struct Case {
        std::uint64_t freeBytes, totalBytes;
        const char* free;
        const char* used;
    };
    for (const Case& c : {Case{268160000, 1000000000, "268.16 Mb", "731.84 Mb"},
                          Case{31999990000, 32000000000, "31999.99 Mb", "0.01 Mb"},
                          Case{5000000, 1000000000, "5 Mb", "995 Mb"}}) {
        SCOPED_TRACE(c.free);
        // As after a transfer: the bar shows the space read again by a job.
        volumes_->setSpace(stick, c.freeBytes, c.totalBytes);
        w_->RefreshPSPStatus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
        EXPECT_EQ(BarText("labEmptySpace"), c.free);
        EXPECT_EQ(BarText("labFullSpace"), c.used);
        for (const char* name : {"labEmpty", "labFull", "labFullSpace", "labEmptySpace"}) {
            QLabel* l = Bar(name);
            EXPECT_GE(l->contentsRect().width(), l->fontMetrics().horizontalAdvance(l->text()))
                << name;
            EXPECT_TRUE(w_->fraPSPStat()->rect().contains(l->geometry())) << name;
        }
        EXPECT_EQ(Bar("labEmptySpace")->geometry().right(), emptyRight);
    }
}

TEST_F(TransferListWindow, TheStatusTextKeepsClearOfTheFigures)
{
    // A status text as long as it gets, with the figures of a nearly empty stick at the
    // ends of its line: it keeps to the room between them, on two lines where needed.
    Connect(999000000, 1000000000);
    ASSERT_EQ(BarText("labEmpty"), "99.9% Free");
    QLabel* status = w_->labPSPStatus();
    const QString connected = status->text();
    for (const QString& text :
         {connected, connected + QStringLiteral(" - waiting for the PSP...")}) {
        SCOPED_TRACE(text.toStdString());
        status->setText(text);
        w_->RefreshSizeBar(false);
        for (const char* name : {"labEmpty", "labFull", "labFullSpace", "labEmptySpace"})
            EXPECT_FALSE(status->geometry().intersects(Bar(name)->geometry())) << name;
        EXPECT_LE(status->heightForWidth(status->width()), status->height());
        EXPECT_TRUE(w_->fraPSPStat()->rect().contains(status->geometry()));
    }
    // Without the bar the text has the frame's width.
    const int narrow = status->width();
    w_->RefreshSizeBar(true);
    EXPECT_GT(status->width(), narrow);
}

TEST_F(TransferListWindow, DeleteRemovesTheSelectedRowsAndClearEmpties)
{
    for (const char* id : {"mu_song", "ph_pic", "vd_clip"})
        w_->AddToTransferList(id);
    sync()->selectionModel()->select(syncModel()->index(0, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sync()->selectionModel()->select(syncModel()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(sync(), Qt::Key_Insert); // other keys do nothing
    EXPECT_EQ(Listed(), (V{"mu_song", "ph_pic", "vd_clip"}));
    QTest::keyClick(sync(), Qt::Key_Delete);
    EXPECT_EQ(Listed(), V{"ph_pic"});
    EXPECT_EQ(w_->GetSizeOfSyncList(), 1u);

    ASSERT_TRUE(w_->cmdClear()->isEnabled());
    QTest::mouseClick(w_->cmdClear(), Qt::LeftButton);
    EXPECT_EQ(Listed(), V{std::string()});
    EXPECT_EQ(w_->GetSizeOfSyncList(), 0u);
    // What was refused before is not touched by clearing.
    w_->InvalidFiles.push_back({"x", TransferErrorReason::AlreadyInList});
    QTest::mouseClick(w_->cmdClear(), Qt::LeftButton);
    EXPECT_EQ(w_->InvalidFiles.size(), 1u);
}

TEST_F(TransferListWindow, DropAddsTheDraggedItemsExceptOverTheSaves)
{
    w_->sSelectedIDs = {"mu_song", "vd_clip"};
    DropOnList();
    EXPECT_EQ(Listed(), (V{"mu_song", "vd_clip"}));
    EXPECT_TRUE(messages_.empty());

    // Nothing dragged: nothing added and nothing reported.
    w_->sSelectedIDs = {std::string()};
    DropOnList();
    EXPECT_EQ(syncModel()->rowCount(), 2);
    EXPECT_TRUE(Reports().empty());

    // With the saves on show a drop only explains how saves are moved.
    w_->SelectNodeQuietly(Node("saves"));
    w_->sSelectedIDs = {"ph_pic"};
    DropOnList();
    EXPECT_EQ(syncModel()->rowCount(), 2);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0],
              "To transfer a save, drag it to the respective side of the manager.\r\n\r\nFor "
              "instance, to transfer a save from the DB to the PSP, then drag the save from the "
              "DB side to the PSP side");
    EXPECT_EQ(titles_[0], "Korvi");
}

// A save dragged from the save-data manager onto the transfer list is taken, and the
// drop explains how saves are moved; nothing is added.
TEST_F(TransferListWindow, ASaveDroppedOnTheListExplainsHowSavesMove)
{
    const fs::path library = pf_.dir.path() / "library";
    pf_.app.options.gDefaultDBPath = library.string();
    AddLibrarySave(library / "Saves" / "Lib Game" / "Slot");
    ClickNode("saves");
    SaveManager* m = w_->svmSaves();
    ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
    ASSERT_FALSE(IsEmptySaveList(m->localGames()));
    m->ToggleGameExpand(0, true);
    ASSERT_EQ(m->picLocal()->rowCount(), 2);
    messages_.clear();
    titles_.clear();

    // What dragging the save's row carries, dropped as the drag would drop it.
    std::unique_ptr<QMimeData> mime(m->RowMimeData(true, 1));
    ASSERT_NE(mime, nullptr);
    const QPoint at = sync()->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(sync()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(sync()->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(messages_,
              V{"To transfer a save, drag it to the respective side of the manager.\r\n\r\nFor "
                "instance, to transfer a save from the DB to the PSP, then drag the save from the "
                "DB side to the PSP side"});
    EXPECT_EQ(titles_, V{"Korvi"});
    EXPECT_EQ(Listed(), V{std::string()});
}

TEST_F(TransferListWindow, TileMenuAddsTheClickedTile)
{
    w_->sSelectedIDs = {"ph_pic"}; // set by the tile grid's click
    QAction* a = w_->menuAction(QStringLiteral("mnuHBTransfer"));
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    EXPECT_EQ(Listed(), V{"ph_pic"});
}

TEST_F(TransferListWindow, SendHandsTheListOverAndKeepsIt)
{
    QTest::mouseClick(w_->cmdSend(), Qt::LeftButton); // an empty list: nothing
    EXPECT_TRUE(messages_.empty());
    w_->AddToTransferList("mu_song");
    QTest::mouseClick(w_->cmdSend(), Qt::LeftButton);
    EXPECT_EQ(messages_, V{"No PSP Connected"});

    const std::string stick = Connect(400000000, 1000000000);
    QTest::mouseClick(w_->cmdClear(), Qt::LeftButton);
    const fs::path file = pf_.dir.write("library/real.mp3", std::string(2048, 'm'));
    Database& d = db();
    pugi::xml_node n = d.AppendDBItem();
    for (const auto& [element, value] :
         std::vector<std::pair<std::string, std::string>>{{"id", "mu_real"},
                                                          {"format", "mp3"},
                                                          {"name", "Real"},
                                                          {"artist", "Band"},
                                                          {"path", file.string()},
                                                          {"size", "2048"}})
        d.SetNodeElement(n, element, value);
    w_->AddToTransferList("mu_real");
    QTest::mouseClick(w_->cmdSend(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !TransferRunning(pf_.app); }, 30000));
    EXPECT_EQ(fs::file_size(fs::path(stick) / "PSP/MUSIC/Band - Real.mp3"), 2048u);
    EXPECT_EQ(Listed(), V{"mu_real"});
}

TEST_F(TransferListWindow, CollapsedListShowsTheShippedPlaceholder)
{
    const fs::path shipped = fs::path(KORVI_SOURCE_DIR) / "resources" / "UI" / "NoThumb.bmp";
    const QImage picture(QString::fromStdString(shipped.string()));
    EXPECT_EQ(picture.size(), QSize(160, 120));
    fs::create_directories(pf_.dir.path() / "UI");
    fs::copy_file(shipped, pf_.dir.path() / "UI" / "NoThumb.bmp");
    w_->ExpandSyncGrid(false);
    EXPECT_TRUE(w_->imgThumb()->isVisible());
    EXPECT_EQ(w_->imgThumb()->pixmap().size(), QSize(160, 120));
}

} // namespace
} // namespace korvi
