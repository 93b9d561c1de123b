// Thumbnails in the window: the thumbnail window's browse, OK and Cancel with the files it
// makes and deletes, and the main window's thumbnail picture in each display mode.

#include "gui_test_util.h"
#include "item_list_fixture.h"

#include "controls/file_dialog.h"
#include "controls/twips.h"
#include "core/library/thumbnails.h"
#include "support/fat_stick.h"
#include "support/freeimage_pictures.h"
#include "ui/dialogs/frm_thumb.h"
#include "ui/views/sync_list_model.h"

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

namespace korvi {
namespace {

namespace fs = std::filesystem;
using guitest::ItemListTest;
using V = std::vector<std::string>;

const char* kVideos =
    "<dbitem><id>vd_a</id><type>3</type><name>A</name><path>/v/a.mp4</path><size>1</size>"
    "<thumbpath></thumbpath></dbitem>"
    "<dbitem><id>vd_b</id><type>3</type><name>B</name><path>/v/b.mp4</path><size>1</size>"
    "<thumbpath></thumbpath></dbitem>"
    "<dbitem><id>vd_c</id><type>3</type><name>C</name><path>/v/c.mp4</path><size>1</size>"
    "<thumbpath></thumbpath></dbitem>";

class Thumbnail : public ItemListTest {
protected:
    Thumbnail() : ItemListTest(kVideos) {}

    void SetUp() override
    {
        ItemListTest::SetUp();
        fs::copy(fs::path(KORVI_SOURCE_DIR) / "resources" / "UI", pf_.dir.path() / "UI",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        pf_.app.options.gDefaultDBPath = (pf_.dir.path() / "library").string();
        fs::create_directories(pictures_);
        ASSERT_TRUE(test::WritePng32(pictures_ / "red.png", 400, 300, {220, 20, 20}));
        ASSERT_TRUE(
            test::WritePicture24(pictures_ / "blue.jpg", FIF_JPEG, 640, 480, {20, 20, 220}));
        std::ofstream(pictures_ / "notes.txt") << "no picture";
    }

    std::string Thumb(const std::string& id) { return db().GetDBItemElement(id, "thumbpath"); }
    fs::path Folder() const { return ThumbnailFolder(pf_.app); }
    V FilesInFolder() const
    {
        V names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Browse in the open thumbnail window, the dialog answering with `file`.
    void Browse(const fs::path& file)
    {
        ScopedOpenFileAnswers answers({{QString::fromStdString(file.string())}});
        w_->thumbWindow()->cmdBrowse()->click();
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].title, QStringLiteral("Select thumbnail file"));
        EXPECT_TRUE(
            answers.requests()[0].filter.startsWith(QStringLiteral("Supported Picture Files|")));
        EXPECT_TRUE(answers.requests()[0].filter.endsWith(QStringLiteral("*.thm;")));
        // The picture is made into a thumbnail off the window's thread; Browse is back
        // once it is done.
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return w_->thumbWindow()->cmdBrowse()->isEnabled(); }, 10000));
    }
    static QImage Shown(const QLabel* l)
    {
        return l->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage Picture(const fs::path& p) const
    {
        return QImage(QString::fromStdString(p.string())).convertToFormat(QImage::Format_RGB32);
    }
    // A pointer movement over the widget (which may lie partly outside the window).
    static void MovePointerOver(QWidget* w)
    {
        const QPointF at(5, 5);
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QImage UIPicture(const char* rel) const { return Picture(pf_.dir.path() / rel); }

    fs::path pictures_ = pf_.dir.path() / "pictures";
};

TEST_F(Thumbnail, BrowseMakesAThumbnailAndOKGivesItToEverySelectedVideo)
{
    w_->AssignThumbnail({"vd_a", "vd_b"});
    frmThumb* t = w_->thumbWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());
    EXPECT_EQ(t->windowTitle(), QStringLiteral("Assign Thumbnail"));
    // Neither has one: the placeholder and an empty path.
    EXPECT_EQ(Shown(t->imgThumb()), UIPicture(kNoThumbPicture));
    EXPECT_EQ(t->txtPath()->text(), QString());

    Browse(pictures_ / "red.png");
    const std::string made = (Folder() / "1.THM").string();
    EXPECT_EQ(t->txtPath()->text().toStdString(), made);
    EXPECT_EQ(t->imgThumb()->pixmap().size(), QSize(160, 120));
    const test::PictureFacts f = test::InspectPicture(made);
    EXPECT_EQ(f.format, FIF_JPEG);
    EXPECT_EQ(f.width, 160u);
    EXPECT_EQ(f.height, 120u);
    EXPECT_EQ(f.bpp, 24u);

    pf_.app.options.gVidThumbMode = 2;
    t->cmdOK()->click();
    guitest::FlushDeletes();
    EXPECT_EQ(w_->thumbWindow(), nullptr);
    EXPECT_EQ(Thumb("vd_a"), made);
    EXPECT_EQ(Thumb("vd_b"), made);
    EXPECT_EQ(Thumb("vd_c"), "");
    EXPECT_EQ(FilesInFolder(), V{"1.THM"});
    // The main window shows what was chosen, once its job has read it.
    EXPECT_FALSE(w_->imgThumb()->isHidden());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(w_->imgThumb()) == Picture(made); }, 10000));

    // Reopened for the same pair: their shared thumbnail and its path; OK with the path
    // emptied takes it away from both.
    w_->AssignThumbnail({"vd_a", "vd_b"});
    t = w_->thumbWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->txtPath()->text().toStdString(), made);
    t->txtPath()->setText(QStringLiteral("  "));
    t->cmdOK()->click();
    EXPECT_EQ(Thumb("vd_a"), "");
    EXPECT_EQ(Thumb("vd_b"), "");
}

TEST_F(Thumbnail, OnlyTheFilesTheWindowMadeAreDeleted)
{
    // vd_b already has 1.THM: it is not the window's to delete.
    fs::create_directories(Folder());
    ASSERT_TRUE(test::WritePicture24(Folder() / "1.THM", FIF_JPEG, 160, 120, {0, 200, 0}));
    db().SetDBItemElement("vd_b", "thumbpath", (Folder() / "1.THM").string());

    w_->AssignThumbnail({"vd_b"});
    frmThumb* t = w_->thumbWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->txtPath()->text().toStdString(), (Folder() / "1.THM").string());
    Browse(pictures_ / "red.png");
    EXPECT_EQ(FilesInFolder(), (V{"1.THM", "2.THM"}));
    // A file that is no picture: told so; the pending thumbnail and the path stay.
    const std::size_t before = messages_.size();
    Browse(pictures_ / "notes.txt");
    EXPECT_EQ(messages_.size(), before + 1);
    EXPECT_EQ(t->txtPath()->text().toStdString(), (Folder() / "2.THM").string());
    EXPECT_EQ(FilesInFolder(), (V{"1.THM", "2.THM"}));
    // A second picture replaces the pending one only once it is made.
    Browse(pictures_ / "blue.jpg");
    EXPECT_EQ(FilesInFolder(), (V{"1.THM", "3.THM"}));
    t->cmdCancel()->click();
    guitest::FlushDeletes();
    EXPECT_EQ(FilesInFolder(), V{"1.THM"});
    EXPECT_EQ(Thumb("vd_b"), (Folder() / "1.THM").string());

    // Closed by its title bar: the same as Cancel.
    w_->AssignThumbnail({"vd_a"});
    Browse(pictures_ / "red.png");
    EXPECT_EQ(FilesInFolder(), (V{"1.THM", "2.THM"}));
    w_->thumbWindow()->close();
    guitest::FlushDeletes();
    EXPECT_EQ(FilesInFolder(), V{"1.THM"});
    EXPECT_EQ(Thumb("vd_a"), "");
}

TEST_F(Thumbnail, OpenedAgainItStartsAfresh)
{
    w_->AssignThumbnail({"vd_a"});
    QPointer<frmThumb> t = w_->thumbWindow();
    Browse(pictures_ / "red.png");
    ASSERT_EQ(FilesInFolder(), V{"1.THM"});
    // Asked again for other videos while open: the thumbnail made for the first is gone.
    w_->AssignThumbnail({"vd_c"});
    EXPECT_EQ(w_->thumbWindow(), t);
    EXPECT_EQ(t->sThumbDBIDs(), V{"vd_c"});
    EXPECT_EQ(t->sNewThumbPath(), "");
    EXPECT_TRUE(FilesInFolder().empty());
    t->cmdOK()->click();
    EXPECT_EQ(Thumb("vd_a"), "");
    EXPECT_EQ(Thumb("vd_c"), "");
}

TEST_F(Thumbnail, AMixedSelectionKeepsItsOwnThumbnailsUnlessOneIsChosen)
{
    db().SetDBItemElement("vd_a", "thumbpath", "/elsewhere/1.THM");
    db().SetDBItemElement("vd_b", "thumbpath", "/elsewhere/2.THM");
    w_->AssignThumbnail({"vd_a", "vd_b"});
    frmThumb* t = w_->thumbWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Shown(t->imgThumb()), UIPicture(kMultiThumbPicture));
    EXPECT_EQ(t->txtPath()->text(), QString());
    t->cmdOK()->click();
    EXPECT_EQ(Thumb("vd_a"), "/elsewhere/1.THM");
    EXPECT_EQ(Thumb("vd_b"), "/elsewhere/2.THM");

    w_->AssignThumbnail({"vd_a", "vd_b"});
    Browse(pictures_ / "blue.jpg");
    w_->thumbWindow()->cmdOK()->click();
    EXPECT_EQ(Thumb("vd_a"), (Folder() / "1.THM").string());
    EXPECT_EQ(Thumb("vd_b"), (Folder() / "1.THM").string());
}

TEST_F(Thumbnail, TheMainWindowShowsThePictureForEachCase)
{
    ASSERT_TRUE(test::WritePicture24(pictures_ / "t.jpg", FIF_JPEG, 160, 120, {0, 200, 0}));
    db().SetDBItemElement("vd_a", "thumbpath", (pictures_ / "t.jpg").string());
    db().SetDBItemElement("vd_b", "thumbpath", (pictures_ / "gone.jpg").string());
    db().SetDBItemElement("vd_c", "thumbpath", (pictures_ / "notes.txt").string());

    for (int mode : {0, 1}) {
        pf_.app.options.gVidThumbMode = static_cast<std::int16_t>(mode);
        w_->imgThumb()->hide();
        w_->LoadThumbnail("vd_a");
        EXPECT_TRUE(w_->imgThumb()->isHidden()) << mode;
    }
    pf_.app.options.gVidThumbMode = 2;
    struct Case {
        const char* id;
        QImage expected;
    };
    db().SetNodeElement(db().AppendDBItem(), "id", "vd_none");
    const Case cases[] = {
        {"vd_a", Picture(pictures_ / "t.jpg")},
        {"vd_b", UIPicture(kThumbErrorPicture)}, // the file is missing
        {"vd_c", UIPicture(kThumbErrorPicture)}, // no picture
        {"vd_none", UIPicture(kNoThumbPicture)},
        {"multi", UIPicture(kMultiThumbPicture)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_FALSE(c.expected.isNull());
        w_->LoadThumbnail(c.id);
        EXPECT_FALSE(w_->imgThumb()->isHidden());
        // An item's own file is read by a job.
        ASSERT_TRUE(QTest::qWaitFor([this] { return pf_.app.jobs.activeCount() == 0; }, 10000));
        EXPECT_EQ(Shown(w_->imgThumb()), c.expected);
    }
}

// Mode 2: the transfer list makes room under it for the thumbnail of the selected video,
// and takes the room back when a click in the tree hides the thumbnail.
TEST_F(Thumbnail, TheTransferListTakesBackTheRoomOfAHiddenThumbnail)
{
    pf_.app.options.gVidThumbMode = 2;
    ClickNode("videoall");
    const QRect list = w_->grdSync()->geometry();
    const QRect send = w_->cmdSend()->geometry();
    ClickCell(1, 0);
    EXPECT_FALSE(w_->imgThumb()->isHidden());
    EXPECT_LT(w_->grdSync()->height(), list.height());
    EXPECT_LT(w_->cmdSend()->y(), send.y());

    ClickNode("musicall");
    EXPECT_TRUE(w_->imgThumb()->isHidden());
    EXPECT_EQ(w_->grdSync()->geometry(), list);
    EXPECT_EQ(w_->cmdSend()->geometry(), send);
    // A resize keeps it so.
    w_->resize(w_->size() + QSize(40, 40));
    Settle();
    EXPECT_TRUE(w_->imgThumb()->isHidden());
    EXPECT_GT(w_->grdSync()->height(), list.height());
}

// The videos' thumbnail file on a disk that stopped answering (a FAT image mounted through
// FUSE, its daemon stopped): the click on a row shows the placeholder at once and the
// picture once the disk answers; a picture read for a selection that has moved on since
// is dropped.
TEST_F(Thumbnail, AThumbnailOnAStoppedDiskIsReadByAJob)
{
    test::FatStick disk("KVTHUMBS", 8u * 1024 * 1024, pf_.dir.path());
    if (!disk.mounted())
        GTEST_SKIP() << disk.error();
    const fs::path thumb = fs::path(disk.path()) / "1.THM";
    ASSERT_TRUE(test::WritePicture24(thumb, FIF_JPEG, 160, 120, {0, 200, 0}));
    db().SetDBItemElement("vd_a", "thumbpath", thumb.string());
    db().SetDBItemElement("vd_b", "thumbpath", thumb.string());
    pf_.app.options.gVidThumbMode = 2;
    ClickNode("videoall");
    const auto idle = [this] { return pf_.app.jobs.activeCount() == 0; };

    ASSERT_TRUE(disk.freeze(guitest::kFrozenFor));
    QElapsedTimer took;
    took.start();
    ClickCell(0, 0);
    EXPECT_FALSE(w_->imgThumb()->isHidden());
    EXPECT_EQ(Shown(w_->imgThumb()), UIPicture(kNoThumbPicture));
    ClickCell(1, 0); // another row while the first one's picture still waits
    ClickNode("musicall");
    EXPECT_LT(took.elapsed(), guitest::kHeldMs);
    disk.thaw();
    EXPECT_TRUE(QTest::qWaitFor(idle, 15000));
    EXPECT_TRUE(w_->imgThumb()->isHidden());
    EXPECT_EQ(Shown(w_->imgThumb()), UIPicture(kNoThumbPicture)); // neither late picture

    ClickNode("videoall");
    ClickCell(0, 0);
    EXPECT_TRUE(QTest::qWaitFor(idle, 15000));
    EXPECT_EQ(Shown(w_->imgThumb()), Picture(thumb));
}

TEST_F(Thumbnail, SelectingVideosShowsTheirThumbnailBesideTheRow)
{
    pf_.app.options.gVidThumbMode = 3;
    ClickNode("videoall");
    ASSERT_EQ(Keys(), (V{"vd_a", "vd_b", "vd_c"}));
    ClickCell(1, 0);
    EXPECT_FALSE(w_->imgThumb()->isHidden());
    EXPECT_EQ(Shown(w_->imgThumb()), UIPicture(kNoThumbPicture));

    const QRect row = list()->visualRect(model()->index(1, 0));
    const int rowTop = list()->viewport()->mapTo(w_->imgThumb()->parentWidget(), row.topLeft()).y();
    const int below = rowTop + TwipsToPixelsY(360, w_);
    EXPECT_EQ(w_->imgThumb()->y(), below);
    // Each pointer movement over it moves it out of the way: above the row, then below.
    MovePointerOver(w_->imgThumb());
    EXPECT_EQ(w_->imgThumb()->y(), rowTop - w_->imgThumb()->height() + TwipsToPixelsY(160, w_));
    EXPECT_TRUE(w_->bThumbAside);
    MovePointerOver(w_->imgThumb());
    EXPECT_EQ(w_->imgThumb()->y(), below);
    EXPECT_FALSE(w_->bThumbAside);

    // The pop-up command opens the thumbnail window for the selection.
    w_->menuAction(QStringLiteral("mnuThumbnail"))->trigger();
    ASSERT_NE(w_->thumbWindow(), nullptr);
    EXPECT_EQ(w_->thumbWindow()->sThumbDBIDs(), V{"vd_b"});
}

} // namespace
} // namespace korvi
