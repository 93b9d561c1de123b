// The main window's layout (Form_Resize): the pure twips arithmetic, and the
// real window placing its controls from its outer size.

#include "frm_main_fixture.h"
#include "gui_test_util.h"

#include "controls/twips.h"
#include "ui/main_window/frm_main_layout.h"
#include "ui/views/sync_list_model.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace korvi {
namespace {

using guitest::MainWindowTest;

std::vector<TwipsBox> Boxes(const MainLayout& l)
{
    return {l.picCatBack, l.trvCat,   l.picPSPCatBack, l.trvPSPCat, l.grdSync,
            l.grdItems,   l.cmdSend,  l.cmdClear,      l.imgLogo,   l.fraPSPStat,
            l.shpThumb,   l.imgThumb, l.splCat};
}

bool NoNegativeSize(const MainLayout& l)
{
    const std::vector<TwipsBox> boxes = Boxes(l);
    return std::all_of(boxes.begin(), boxes.end(),
                       [](const TwipsBox& b) { return b.width >= 0 && b.height >= 0; });
}

TEST(MainLayout, DesignSizeWithoutDevice)
{
    const MainLayout l = ComputeMainLayout(14895, 9045, false);
    // The design size, checked value by value.
    EXPECT_EQ(l.grdSync.left, 11640);
    EXPECT_EQ(l.grdItems.height, 6600);
    EXPECT_EQ(l.imgLogo.top, 6960);
    EXPECT_EQ(l.fraPSPStat.top, 6840);
    // The rest of the layout.
    EXPECT_EQ(l.picCatBack, (TwipsBox{120, 120, 2415, 6600}));
    EXPECT_EQ(l.trvCat, (TwipsBox{0, 0, 2415, 6600}));
    EXPECT_EQ(l.picPSPCatBack.left, 120);
    EXPECT_EQ(l.picPSPCatBack.top, 2415);
    EXPECT_LE(l.picPSPCatBack.bottom(), l.picCatBack.bottom()); // covered by the library box
    EXPECT_EQ(l.grdItems, (TwipsBox{2655, 120, 8865, 6600}));
    // Expanded transfer list: the buttons' bottoms line up with the item list's bottom.
    EXPECT_EQ(l.grdSync, (TwipsBox{11640, 120, 3015, 5985}));
    EXPECT_EQ(l.cmdSend, (TwipsBox{11640, 6225, 1455, 495}));
    EXPECT_EQ(l.cmdClear, (TwipsBox{13215, 6225, 1440, 495}));
    EXPECT_EQ(l.cmdClear.right(), l.grdSync.right());
    EXPECT_EQ(l.imgLogo.left, 120);
    EXPECT_EQ(l.fraPSPStat.left, 14895 - l.fraPSPStat.width - 240);
    EXPECT_EQ(l.shpThumb.left, 11880);
    EXPECT_EQ(l.shpThumb.top, 6225 - 1335);
    EXPECT_FALSE(l.thumbVisible);
}

TEST(MainLayout, DesignSizeWithDevice)
{
    const MainLayout l = ComputeMainLayout(14895, 9045, true);
    EXPECT_EQ(l.picCatBack, (TwipsBox{120, 120, 2415, 4830}));
    EXPECT_EQ(l.trvCat.height, 4830);
    EXPECT_EQ(l.picPSPCatBack, (TwipsBox{120, 5070, 2415, 1650}));
    EXPECT_EQ(l.trvPSPCat, (TwipsBox{0, 0, 2415, 1650}));
    // The column ends with the item list; the rest does not depend on the device.
    EXPECT_EQ(l.picPSPCatBack.bottom(), l.grdItems.bottom());
    const MainLayout n = ComputeMainLayout(14895, 9045, false);
    EXPECT_EQ(l.grdItems, n.grdItems);
    EXPECT_EQ(l.grdSync, n.grdSync);
    EXPECT_EQ(l.fraPSPStat, n.fraPSPStat);
}

TEST(MainLayout, CollapsedTransferListMakesRoomForTheThumbnail)
{
    const MainLayout l = ComputeMainLayout(14895, 9045, false, true);
    EXPECT_TRUE(l.thumbVisible);
    EXPECT_EQ(l.shpThumb.top, 4890); // the expanded buttons' top 6225 less 1335
    EXPECT_EQ(l.grdSync.height, 4890 - 240 - 495);
    EXPECT_EQ(l.cmdSend.top, 4890 - 60 - 495);
    EXPECT_EQ(l.cmdClear.top, l.cmdSend.top);
    EXPECT_EQ(l.imgThumb.left, l.shpThumb.left);
    EXPECT_EQ(l.imgThumb.top, l.shpThumb.top);
    EXPECT_LE(l.imgThumb.bottom(), l.grdItems.bottom());
}

TEST(MainLayout, ThreeQuartersOfAnOddHeightRoundToEven)
{
    // (H - 2445) / 4 x 3 = 4950.75 -> 4951 twips, less 120.
    const MainLayout l = ComputeMainLayout(14895, 9046, true);
    EXPECT_EQ(l.picCatBack.height, 4831);
    EXPECT_EQ(l.picPSPCatBack.height, 6601 - 4831 - 120);
}

bool NoNegativePlace(const MainLayout& l)
{
    const std::vector<TwipsBox> boxes = Boxes(l);
    return std::all_of(boxes.begin(), boxes.end(),
                       [](const TwipsBox& b) { return b.left >= 0 && b.top >= 0; });
}

// The gap between the logo (placed from the left) and the status frame (from the right).
int BottomRowGap(const MainLayout& l)
{
    return l.fraPSPStat.left - l.imgLogo.right();
}

TEST(MainLayout, MinimumSizeKeepsEverySizeAndTheBottomRowWhole)
{
    for (bool connected : {false, true}) {
        for (bool collapsed : {false, true}) {
            SCOPED_TRACE(testing::Message() << connected << collapsed);
            const MainLayout l =
                ComputeMainLayout(kMainMinOuterWidth, kMainMinOuterHeight, connected, collapsed);
            EXPECT_TRUE(NoNegativeSize(l));
            EXPECT_TRUE(NoNegativePlace(l));
            EXPECT_GE(BottomRowGap(l), 120);
        }
    }
    // The height is the tight bound: the collapsed transfer list has no height left.
    const MainLayout atMin =
        ComputeMainLayout(kMainMinOuterWidth, kMainMinOuterHeight, false, true);
    EXPECT_EQ(atMin.grdSync.height, 0);
    EXPECT_LT(
        ComputeMainLayout(kMainMinOuterWidth, kMainMinOuterHeight - 1, false, true).grdSync.height,
        0);
    // The width: one twip less and the status frame closes in on the logo, long before
    // the item list's width (W - 6030) would go negative.
    EXPECT_EQ(BottomRowGap(atMin), 120);
    EXPECT_LT(BottomRowGap(ComputeMainLayout(kMainMinOuterWidth - 1, kMainMinOuterHeight, false)),
              120);
    EXPECT_GT(atMin.grdItems.width, 0);
    EXPECT_EQ(ComputeMainLayout(6030, kMainMinOuterHeight, false).grdItems.width, 0);
}

// The left column as dragged: at least its design width, and never wider than leaves the
// item list that width; the item list gives up what the column takes.
TEST(MainLayout, TheLeftColumnTakesItsDraggedWidthWithinBounds)
{
    using namespace main_design;
    const MainLayout design = ComputeMainLayout(14895, 9045, true);
    const struct {
        int asked, column;
    } cases[] = {{main_design::kCatWidth, main_design::kCatWidth},
                 {main_design::kCatWidth + 1500, main_design::kCatWidth + 1500},
                 {0, main_design::kCatWidth},
                 {100000, 14895 - 6030}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const MainLayout l = ComputeMainLayout(14895, 9045, true, false, c.asked);
        EXPECT_EQ(l.picCatBack.width, c.column);
        EXPECT_EQ(l.trvCat.width, c.column);
        EXPECT_EQ(l.picPSPCatBack.width, c.column);
        EXPECT_EQ(l.trvPSPCat.width, c.column);
        EXPECT_EQ(l.grdItems.left, design.grdItems.left + c.column - main_design::kCatWidth);
        EXPECT_EQ(l.grdItems.left + l.grdItems.width, design.grdItems.left + design.grdItems.width);
        EXPECT_GE(l.grdItems.width, main_design::kCatWidth);
        // The bar fills the gap between the two.
        EXPECT_EQ(l.splCat.left, l.picCatBack.left + l.picCatBack.width);
        EXPECT_EQ(l.splCat.left + l.splCat.width, l.grdItems.left);
        EXPECT_EQ(l.splCat.height, l.grdItems.height);
    }
    // In the smallest window too the item list keeps the column's design width.
    EXPECT_EQ(ComputeMainLayout(kMainMinOuterWidth, kMainMinOuterHeight, false, false, 100000)
                  .grdItems.width,
              main_design::kCatWidth);
}

// --- The real window ------------------------------------------------------------------

QRect Px(const TwipsBox& b, const QWidget* w)
{
    return TwipsRect(b.left, b.top, b.width, b.height, w);
}

class MainWindowLayout : public MainWindowTest {};

TEST_F(MainWindowLayout, PlacesItsControlsFromTheOuterSize)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resizeOuterTwips(14895, 9045);
    Settle();
    ASSERT_EQ(w->outerWidthTwips(), 14895);
    ASSERT_EQ(w->outerHeightTwips(), 9045);
    EXPECT_EQ(w->frameGeometry().size(), TwipsSize(14895, 9045, w));

    const MainLayout expect = ComputeMainLayout(14895, 9045, false, false, w->catWidthTwips());
    EXPECT_EQ(w->layout().grdSync, expect.grdSync);
    EXPECT_EQ(w->layout().picCatBack, expect.picCatBack);
    EXPECT_EQ(w->grdSync()->geometry(), Px(expect.grdSync, w));
    EXPECT_EQ(w->grdItems()->geometry(), Px(expect.grdItems, w));
    EXPECT_EQ(w->hbgHBItems()->geometry(), Px(expect.grdItems, w));
    EXPECT_EQ(w->svmSaves()->geometry(), Px(expect.grdItems, w));
    EXPECT_EQ(w->picCatBack()->geometry(), Px(expect.picCatBack, w));
    EXPECT_EQ(w->trvCat()->geometry(), Px(expect.trvCat, w));
    EXPECT_EQ(w->cmdSend()->geometry(), Px(expect.cmdSend, w));
    EXPECT_EQ(w->cmdClear()->geometry(), Px(expect.cmdClear, w));
    EXPECT_EQ(w->imgLogo()->geometry(), Px(expect.imgLogo, w));
    EXPECT_EQ(w->fraPSPStat()->geometry(), Px(expect.fraPSPStat, w));
    if (TwipsPerPixelX(w) == 15.0 && TwipsPerPixelY(w) == 15.0) {
        // At 96 dpi: 11640, 6600, 6960 and 6840 twips.
        EXPECT_EQ(w->grdSync()->x(), 776);
        EXPECT_EQ(w->grdItems()->height(), 440);
        EXPECT_EQ(w->imgLogo()->y(), 464);
        EXPECT_EQ(w->fraPSPStat()->y(), 456);
    }
    // Positions are relative to the client area below the menu bar.
    EXPECT_EQ(w->grdItems()->parentWidget(), w->centralWidget());

    // Connected: the column splits three to one on the next layout.
    pf_.app.device.gPSPConnected = true;
    w->resizeOuterTwips(14895, 9060);
    w->resizeOuterTwips(14895, 9045);
    Settle();
    const MainLayout dev = ComputeMainLayout(14895, 9045, true, false, w->catWidthTwips());
    EXPECT_EQ(w->layout().picCatBack.height, 4830);
    EXPECT_EQ(w->layout().picPSPCatBack, dev.picPSPCatBack);
    EXPECT_EQ(w->picCatBack()->geometry(), Px(dev.picCatBack, w));
    EXPECT_EQ(w->picPSPCatBack()->geometry(), Px(dev.picPSPCatBack, w));
    EXPECT_EQ(w->trvPSPCat()->geometry(), Px(dev.trvPSPCat, w));
    EXPECT_EQ(w->grdItems()->geometry(), Px(dev.grdItems, w));
}

// Dragging the bar beside the left column widens the trees and narrows the item list;
// the column keeps its width through a resize of the window.
TEST_F(MainWindowLayout, TheLeftColumnFollowsItsBar)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resizeOuterTwips(14895, 9045);
    Settle();
    QWidget* bar = w->findChild<QWidget*>(QStringLiteral("splCat"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), Px(w->layout().splCat, w));
    const int tree = w->trvCat()->width();
    const QRect items = w->grdItems()->geometry();

    auto drag = [&](int dx) {
        const QPoint from = bar->rect().center();
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, from + QPoint(dx, 0),
                         bar->mapToGlobal(from + QPoint(dx, 0)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(dx, 0));
    };
    drag(120);
    EXPECT_NEAR(w->trvCat()->width(), tree + 120, 1);
    EXPECT_EQ(w->trvCat()->width(), w->picCatBack()->width());
    EXPECT_NEAR(w->grdItems()->x(), items.x() + 120, 1);
    EXPECT_EQ(w->grdItems()->geometry().right(), items.right());
    EXPECT_EQ(w->hbgHBItems()->geometry(), w->grdItems()->geometry());
    EXPECT_EQ(bar->geometry(), Px(w->layout().splCat, w));

    // The window grows and shrinks back: the column stays as dragged.
    const int dragged = w->layout().picCatBack.width;
    w->resizeOuterTwips(20000, 9045);
    Settle();
    w->resizeOuterTwips(14895, 9045);
    Settle();
    EXPECT_EQ(w->layout().picCatBack.width, dragged);

    // Far to the left: back to the design width, narrower than the start's when that
    // was widened for the captions.
    drag(-1000);
    EXPECT_EQ(w->layout().picCatBack.width, main_design::kCatWidth);
    EXPECT_EQ(w->trvCat()->width(), TwipsToPixelsX(main_design::kCatWidth, w));
    EXPECT_EQ(w->grdItems()->geometry().right(), items.right());
}

TEST_F(MainWindowLayout, OnlyTheBoxesOfTheLeftColumnOverlap)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resizeOuterTwips(14895, 9045);
    Settle();
    // The library box lies over the device box by design; nothing else overlaps or
    // leaves the window.
    std::vector<std::string> problems = guitest::LayoutProblems(w->centralWidget());
    EXPECT_EQ(problems, std::vector<std::string>{"picPSPCatBack overlaps picCatBack"});

    pf_.app.device.gPSPConnected = true;
    w->ShowPSPCats(true);
    EXPECT_TRUE(guitest::LayoutProblems(w->centralWidget()).empty());
}

TEST_F(MainWindowLayout, DoesNotShrinkBelowItsMinimum)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resizeOuterTwips(3000, 2000);
    Settle();
    EXPECT_EQ(w->frameGeometry().size(), TwipsSize(kMainMinOuterWidth, kMainMinOuterHeight, w));
    EXPECT_EQ(w->outerWidthTwips(), kMainMinOuterWidth);
    EXPECT_EQ(w->outerHeightTwips(), kMainMinOuterHeight);
    for (bool connected : {false, true}) {
        pf_.app.device.gPSPConnected = connected;
        w->Form_Resize();
        EXPECT_TRUE(NoNegativeSize(w->layout()));
        EXPECT_GE(w->grdItems()->width(), 0);
        EXPECT_GE(w->grdSync()->height(), 0);
        // The status frame and its text stay whole, clear of the logo.
        std::vector<std::string> expected;
        if (!connected)
            expected.push_back("picPSPCatBack overlaps picCatBack");
        EXPECT_EQ(guitest::LayoutProblems(w->centralWidget()), expected);
    }
    // And it grows again from there.
    w->resizeOuterTwips(12000, 6000);
    Settle();
    EXPECT_EQ(w->outerWidthTwips(), 12000);
    EXPECT_EQ(w->layout().grdItems.width,
              12000 - 6030 - (w->catWidthTwips() - main_design::kCatWidth));
}

TEST_F(MainWindowLayout, StartsExpandedWithTheItemListOnShow)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Korvi"));
    EXPECT_FALSE(w->layout().thumbVisible);
    EXPECT_TRUE(w->imgThumb()->isHidden());
    EXPECT_TRUE(w->shpThumb()->isHidden());
    EXPECT_TRUE(w->cmdAddGame()->isHidden());
    EXPECT_TRUE(w->hbgHBItems()->isHidden());
    EXPECT_TRUE(w->svmSaves()->isHidden());
    EXPECT_TRUE(w->grdItems()->isVisible());
    EXPECT_GE(w->cmdAddGame()->width(), w->cmdAddGame()->sizeHint().width());
    EXPECT_EQ(w->fraPSPStat()->title(), QStringLiteral("PSP Status"));
    EXPECT_EQ(w->cmdSend()->text(), QStringLiteral("Send To PSP"));
    EXPECT_EQ(w->cmdClear()->text(), QStringLiteral("Clear List"));
    EXPECT_EQ(w->cmdAddGame()->text(), QStringLiteral("Add Game Item to DB"));
    EXPECT_FALSE(w->imgLogo()->pixmap().isNull());
    // The transfer list: a picture column of 529 twips and "Item" taking the rest.
    ASSERT_EQ(w->grdSync()->model()->columnCount(), 2);
    EXPECT_EQ(w->grdSync()->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Item"));
    EXPECT_EQ(w->grdSync()->columnWidth(0), TwipsToPixelsX(529, w));
    // The window-level state after load.
    EXPECT_EQ(w->iCurrListType, -1);
    EXPECT_FALSE(w->bShowingPSP);
    EXPECT_EQ(w->sSelectedIDs, std::vector<std::string>{std::string()});
    EXPECT_TRUE(w->InvalidFiles.empty());
    // The style's font face reaches the trees.
    EXPECT_EQ(w->trvCat()->font().family(), QStringLiteral("Verdana"));
}

TEST_F(MainWindowLayout, CollapsingPutsTheThumbnailUnderTheTransferList)
{
    frmMain* w = Start();
    ASSERT_NE(w, nullptr);
    w->resizeOuterTwips(14895, 9045);
    Settle();
    w->ExpandSyncGrid(false);
    EXPECT_FALSE(w->imgThumb()->isHidden());
    const MainLayout c = ComputeMainLayout(14895, 9045, false, true, w->catWidthTwips());
    EXPECT_EQ(w->grdSync()->geometry(), Px(c.grdSync, w));
    EXPECT_EQ(w->imgThumb()->geometry(), Px(c.imgThumb, w));
    // A new layout keeps the collapsed state.
    w->resizeOuterTwips(15000, 9000);
    Settle();
    EXPECT_TRUE(w->layout().thumbVisible);
    w->ExpandSyncGrid(true);
    EXPECT_TRUE(w->imgThumb()->isHidden());
    EXPECT_EQ(w->layout().grdSync, ComputeMainLayout(15000, 9000, false).grdSync);
}

} // namespace
} // namespace korvi
