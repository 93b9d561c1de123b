// The device views of the main window on a fake stick: the device tree's folders, a
// folder's files in the item list, deleting from the stick, and the views after the
// stick is pulled out.

#include "frm_main_fixture.h"

#include "support/format_builders.h"
#include "support/picture_builders.h"
#include "ui/views/item_list_model.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::MainWindowTest;
using V = std::vector<std::string>;

void Write(const fs::path& p, const test::Bytes& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class DeviceViews : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        host_.setMessageBoxHook([this](const MessageBoxRequest& r) {
            // Each prompt is recorded in three parallel vectors, so index i of messages_, titles_
            // and defaults_ describes the same box, and the box returns whatever answer_ holds at
            // that moment; a test sets answer_ before it triggers a prompt.
            messages_.push_back(r.text);
            titles_.push_back(r.title);
            defaults_.push_back(r.defaultAnswer);
            return answer_;
        });
    }

    // A stick with music in two sub-folders and at the top, photos and videos.
    void PlugInStick()
    {
        stick_ = PlugIn("STICK", "MyPSP");
        const fs::path s = stick_;
        // Only r.mp3 gets an ID3v2.3 tag with a title and an artist, so its row reads "Riff" and
        // "Band", while the untagged top.mp3 falls back to "Unknown Title"; Jazz stays an empty
        // folder but still becomes a tree node.
        Write(s / "PSP/MUSIC/Rock/r.mp3",
              test::Cat({test::ID3v2Builder(3).text("TIT2", "Riff").text("TPE1", "Band").build(),
                         test::Audio(256)}));
        fs::create_directories(s / "PSP/MUSIC/Jazz");
        Write(s / "PSP/MUSIC/top.mp3", test::Audio(256));
        Write(s / "PSP/PHOTO/Trip/p.png", test::Png(640, 480));
        // The .THM beside the .MP4 has the same base name, so it is expected to be skipped as a
        // row and deleted together with the video.
        Write(s / "MP_ROOT/100MNV01/M4V10001.MP4", test::Audio(100));
        Write(s / "MP_ROOT/100MNV01/M4V10001.THM", test::Audio(10));
        // Appending a [video] section that maps M4V10001 to Holiday gives the video its shown
        // title, and a later delete is checked by this entry being gone from the file.
        std::ofstream(s / kDataFileName, std::ios::binary | std::ios::app)
            << "[video]\r\nM4V10001=Holiday\r\n";
    }

    // The window after the stick arrived (found by the poll) and the device tree got its folders.
    frmMain* StartWithStick()
    {
        frmMain* w = Start();
        if (!w)
            return nullptr;
        // The spy exists before the stick appears so an emission during Poll is caught; checking
        // count() before wait() covers a signal that already fired synchronously, which wait()
        // alone would miss and then time out.
        QSignalSpy cats(w, &frmMain::pspCatsRefreshed);
        PlugInStick();
        EXPECT_TRUE(Poll(w));
        EXPECT_TRUE(cats.count() > 0 || cats.wait(5000));
        return w;
    }

    // An unknown key yields an empty list, the same as a node without children.
    V ChildTexts(frmMain* w, const char* key)
    {
        V out;
        QTreeWidgetItem* n = w->trvPSPCat()->nodeByKey(QString::fromLatin1(key));
        for (int i = 0; n && i < n->childCount(); ++i)
            out.push_back(n->child(i)->text(0).toStdString());
        return out;
    }

    // Chooses a device-tree node and waits for its rows.
    bool Choose(frmMain* w, QTreeWidgetItem* node)
    {
        QSignalSpy filled(w, &frmMain::pspListFilled);
        w->trvPSPCat()->setCurrentItem(node);
        return filled.count() > 0 || filled.wait(5000);
    }
    bool Choose(frmMain* w, const char* key)
    {
        return Choose(w, w->trvPSPCat()->nodeByKey(QString::fromLatin1(key)));
    }

    static QString Cell(frmMain* w, int row, const char* column)
    {
        const int c = w->grdItemsModel()->columnOf(QString::fromLatin1(column));
        return c < 0 ? QStringLiteral("<none>") : w->grdItemsModel()->text(row, c);
    }
    static std::vector<QString> ColumnKeys(frmMain* w)
    {
        std::vector<QString> out;
        for (const auto& c : w->grdItemsModel()->columns())
            out.push_back(c.key);
        return out;
    }

    std::string stick_;
    std::vector<std::string> titles_;
    std::vector<std::optional<MsgAnswer>> defaults_;
    // Defaults to Yes, so any prompt a test does not expect goes ahead.
    MsgAnswer answer_ = MsgAnswer::Yes;
};

TEST_F(DeviceViews, TreeShowsTheFoldersOfTheStickInListingOrder)
{
    frmMain* w = StartWithStick();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("MyPSP Connected"));
    V order;
    // directory_iterator gives no fixed order, so the expected order is taken from the same
    // listing of the folder instead of being written out.
    for (const auto& e : fs::directory_iterator(fs::path(stick_) / "PSP/MUSIC"))
        if (e.is_directory())
            order.push_back(e.path().filename().string());
    EXPECT_EQ(ChildTexts(w, "musicall"), order);
    EXPECT_EQ(ChildTexts(w, "photoall"), V{"Trip"});
    EXPECT_TRUE(ChildTexts(w, "videoall").empty());
    EXPECT_TRUE(w->nodPSPRoot->isExpanded());
}

TEST_F(DeviceViews, EachFolderKindIsListedWithItsColumnsAndTitles)
{
    frmMain* w = StartWithStick();
    ASSERT_NE(w, nullptr);
    ItemListModel* m = w->grdItemsModel();

    // The Rock folder is chosen by its text, whichever of the two positions the listing gave it.
    ASSERT_TRUE(Choose(w, w->nodPSPMusic->child(ChildTexts(w, "musicall")[0] == "Rock" ? 0 : 1)));
    EXPECT_TRUE(w->bShowingPSP);
    EXPECT_EQ(w->iCurrListType, 5);
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->key(0), "ID1");
    EXPECT_EQ(m->text(0, 0), QStringLiteral("Riff"));
    EXPECT_EQ(Cell(w, 0, "artist"), QStringLiteral("Band"));
    EXPECT_EQ(Cell(w, 0, "format"), QStringLiteral("mp3"));

    ASSERT_TRUE(Choose(w, "musicall"));
    // Rock and Jazz are tree children only; the single row is top.mp3.
    ASSERT_EQ(m->rowCount(), 1); // the folders are not rows
    EXPECT_EQ(m->text(0, 0), QStringLiteral("Unknown Title"));

    ASSERT_TRUE(Choose(w, "videoall"));
    EXPECT_EQ(w->iCurrListType, 3);
    // Two files sit in 100MNV01, yet only the .MP4 becomes a row.
    ASSERT_EQ(m->rowCount(), 1); // the thumbnail is no video
    EXPECT_EQ(m->text(0, 0), QStringLiteral("Holiday"));
    EXPECT_EQ(Cell(w, 0, "artist"), QStringLiteral("<none>"));

    ASSERT_TRUE(Choose(w, w->nodPSPPhotos->child(0)));
    EXPECT_EQ(w->iCurrListType, 0);
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->text(0, 0), QStringLiteral("p"));
    EXPECT_EQ(Cell(w, 0, "dims"), QStringLiteral("640 X 480"));
    EXPECT_EQ(ColumnKeys(w)[1], QStringLiteral("dims"));

    // The root lists nothing and leaves the list as it was.
    w->trvPSPCat()->setCurrentItem(w->nodPSPRoot);
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(w->iCurrListType, 0);

    // A right-click over device rows offers the device's menu.
    EXPECT_TRUE(w->menuAction(QStringLiteral("mnuPSPDel"))->isEnabled());
}

TEST_F(DeviceViews, AClickOnTheShownFolderReadsItAgainAndNoCaptionIsRenamed)
{
    frmMain* w = StartWithStick();
    ASSERT_NE(w, nullptr);
    CategoryTree* tree = w->trvPSPCat();
    auto click = [&](QTreeWidgetItem* n) {
        QSignalSpy filled(w, &frmMain::pspListFilled);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
        return filled.count() > 0 || filled.wait(5000);
    };
    ASSERT_TRUE(click(w->nodPSPVideos));
    ASSERT_EQ(w->grdItemsModel()->rowCount(), 1);
    // The same folder clicked while its files are on show: read again.
    w->grdItemsModel()->clearRows();
    ASSERT_TRUE(click(w->nodPSPVideos));
    EXPECT_EQ(w->grdItemsModel()->rowCount(), 1);
    // A slow second click, F2 or a direct request opens no caption editor.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(w->nodPSPMusic).center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(w->nodPSPMusic).center());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_FALSE(tree->isEditing());
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_FALSE(tree->isEditing());
    EXPECT_EQ(w->nodPSPMusic->text(0), QStringLiteral("Music"));
}

TEST_F(DeviceViews, DeleteAsksOnceAndRemovesTheVideoWithItsThumbnail)
{
    frmMain* w = StartWithStick();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Choose(w, "videoall"));
    const fs::path video = fs::path(stick_) / "MP_ROOT/100MNV01/M4V10001.MP4";
    const fs::path thumb = fs::path(stick_) / "MP_ROOT/100MNV01/M4V10001.THM";
    // Whole rows are selected, since the delete handler is given the rows of the device list.
    w->grdItems()->selectionModel()->select(
        w->grdItemsModel()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // A No answer must leave both the file on the stick and its row untouched.
    answer_ = MsgAnswer::No;
    w->mnuPSPDel_Click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "This will remove the file(s) from the PSP, are you sure?");
    EXPECT_EQ(titles_[0], "Confirm Delete");
    EXPECT_EQ(defaults_[0], MsgAnswer::No);
    EXPECT_TRUE(fs::exists(video));
    EXPECT_EQ(w->grdItemsModel()->rowCount(), 1);

    answer_ = MsgAnswer::Yes;
    QSignalSpy deleted(w, &frmMain::pspFilesDeleted);
    w->mnuPSPDel_Click();
    // The deletion finishes later, after the click returns, so the checks wait for
    // pspFilesDeleted.
    ASSERT_TRUE(deleted.wait(5000));
    EXPECT_FALSE(fs::exists(video));
    EXPECT_FALSE(fs::exists(thumb));
    EXPECT_EQ(w->grdItemsModel()->rowCount(), 0);
    // Two messages means the second confirmation was the only one, so no error was reported.
    EXPECT_EQ(messages_.size(), 2u); // nothing failed, nothing more to say
    EXPECT_EQ(test::ReadWholeFile(fs::path(stick_) / kDataFileName).find("Holiday"),
              std::string::npos);
}

TEST_F(DeviceViews, PullingTheStickClearsTheViewsAndDeletesNothing)
{
    frmMain* w = StartWithStick();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Choose(w, "musicall"));
    ASSERT_EQ(w->grdItemsModel()->rowCount(), 1);
    w->grdItems()->selectAll();

    // The mount disappears first, and only the following Poll makes the window notice it.
    ASSERT_TRUE(volumes_->unmount(stick_));
    ASSERT_TRUE(Poll(w));
    EXPECT_EQ(w->labPSPStatus()->text(), QStringLiteral("No PSP Connected"));
    EXPECT_EQ(w->grdItemsModel()->rowCount(), 0);
    EXPECT_TRUE(ChildTexts(w, "musicall").empty());
    EXPECT_TRUE(ChildTexts(w, "photoall").empty());

    // Cleared so that the one message counted is the one from the delete request.
    messages_.clear();
    w->mnuPSPDel_Click();
    EXPECT_EQ(messages_, V{"PSP is not connected"});
    // The files stay in the folder the mount pointed at, which shows that the request deleted
    // nothing.
    EXPECT_TRUE(fs::exists(fs::path(stick_) / "PSP/MUSIC/top.mp3"));
}

} // namespace
} // namespace korvi
