// Themed frame control: pixels of offscreen renders.

#include "controls/xp_frame.h"
#include "gui_test_util.h"

#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace korvi {
namespace {

QColor Hex(std::uint32_t rrggbb)
{
    return QColor::fromRgb(static_cast<QRgb>(rrggbb));
}

QColor Sys(int index)
{
    return RgbToQColor(GetSysColor(index));
}

struct Fixture {
    QWidget form;
    xpFrame* frame = nullptr;

    explicit Fixture(int w = 200, int h = 100)
    {
        form.resize(400, 300);
        frame = new xpFrame(&form);
        frame->setGeometry(10, 10, w, h);
        frame->InitNew(QStringLiteral("xpFrame1"));
        frame->SetHeaderText(QString()); // keep the bars plain unless a test wants text
    }
    QImage render() const { return frame->grab().toImage(); }
};

QColor At(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

TEST(XpFramePaint, ThemeTwoContainerRampAndBorder)
{
    Fixture fx;
    fx.frame->SetAppearence(2);
    const QImage img = fx.render();
    ASSERT_EQ(img.size(), QSize(200, 100));
    EXPECT_EQ(At(img, 100, 25), QColor(240, 253, 255));
    EXPECT_EQ(At(img, 100, 79), QColor(144, 181, 232));
    EXPECT_EQ(At(img, 100, 0), Hex(0xC0D3F0));
    // The header covers the container's first two rows; the footer starts at H - 20.
    EXPECT_EQ(At(img, 100, 80), Hex(0x316AC5)); // footer start colour, vertical fill
}

TEST(XpFramePaint, ThemeZeroBarsButtonsAndBorderEdges)
{
    Fixture fx;
    fx.frame->SetAppearence(0);
    fx.frame->SetCloseable(true);
    fx.frame->SetExpandable(true);
    const QImage img = fx.render();
    const QColor border = Hex(0x012D96);
    const QColor container = Hex(0x8EB3E7);
    const QColor button = Hex(0xACBFE3);
    EXPECT_EQ(At(img, 100, 50), container);
    EXPECT_EQ(At(img, 0, 50), border);
    EXPECT_EQ(At(img, 198, 50), border); // the outline ends one pixel inside
    EXPECT_EQ(At(img, 199, 50), container);
    EXPECT_EQ(At(img, 100, 98), border);
    EXPECT_EQ(At(img, 100, 80), Hex(0x092A7F));
    // Close button at W - 23: outline from (L+1, T+1), the cross's first stroke.
    EXPECT_EQ(At(img, 178, 3), button);
    EXPECT_EQ(At(img, 192, 16), button);
    EXPECT_EQ(At(img, 182, 7), button);
    EXPECT_EQ(At(img, 184, 9), button);
    EXPECT_NE(At(img, 181, 7), button);
    // Chevron at W - 42, pointing down: (5,4) drawn; each stroke's end point is not.
    EXPECT_EQ(At(img, 159, 3), button);
    EXPECT_EQ(At(img, 163, 6), button);
    EXPECT_EQ(At(img, 166, 9), button);
    EXPECT_NE(At(img, 170, 5), button);
    EXPECT_EQ(fx.frame->CloseRegion(), QRect(178, 3, 15, 14));
    EXPECT_EQ(fx.frame->ChevronRegion(), QRect(159, 3, 15, 14));
}

TEST(XpFramePaint, ClassicLookIsAGroupBoxWithTheCaptionLabel)
{
    Fixture fx;
    fx.frame->SetCloseable(true);
    fx.frame->SetHeaderText(QStringLiteral("Caption"));
    fx.frame->SetClassicXPStyle(true);
    const QImage img = fx.render();
    const QColor outline(208, 208, 191);
    EXPECT_EQ(At(img, 0, 50), outline);
    EXPECT_EQ(At(img, 198, 50), outline);
    EXPECT_EQ(At(img, 100, 98), outline);
    EXPECT_EQ(At(img, 150, 4), outline);
    EXPECT_EQ(At(img, 100, 50), Sys(COLOR_BTNFACE));
    EXPECT_EQ(At(img, 150, 3), Sys(COLOR_BTNFACE));
    EXPECT_EQ(At(img, 182, 7), Sys(COLOR_BTNFACE)); // no close button
    EXPECT_TRUE(fx.frame->CloseRegion().isEmpty());

    QLabel* label = fx.frame->Label1();
    EXPECT_TRUE(label->isVisibleTo(fx.frame));
    EXPECT_EQ(label->text(), QStringLiteral("Caption"));
    EXPECT_EQ(label->pos(), QPoint(9, -2));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 70, 213));
    EXPECT_GT(label->geometry().bottom(), 4); // covers the outline's top line
    bool captionInk = false;
    for (int x = 9; x < 9 + label->width() && !captionInk; ++x) {
        for (int y = 0; y < 10 && !captionInk; ++y)
            captionInk = At(img, x, y) == QColor(0, 70, 213);
    }
    EXPECT_TRUE(captionInk);

    fx.frame->SetClassicXPStyle(false);
    EXPECT_FALSE(label->isVisibleTo(fx.frame));
}

TEST(XpFramePaint, RoundedCornersAreCutSquareOnesAreNot)
{
    Fixture fx;
    fx.frame->SetAppearence(2);
    QImage img = fx.render();
    EXPECT_EQ(At(img, 0, 0), Hex(0xC0D3F0));
    EXPECT_TRUE(fx.frame->mask().isEmpty());

    fx.frame->SetContainerShapeStyle(1);
    img = fx.render();
    // Outside the shape the frame draws nothing: what lies behind it shows.
    const QColor behind = fx.form.palette().color(QPalette::Window);
    EXPECT_EQ(At(img, 0, 0), behind);
    EXPECT_EQ(At(img, 199, 99), behind);
    EXPECT_EQ(fx.frame->surface().pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(At(img, 100, 0), Hex(0xC0D3F0));
    EXPECT_FALSE(fx.frame->mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(fx.frame->mask().contains(QPoint(100, 50)));

    // The classic look is always square.
    fx.frame->SetClassicXPStyle(true);
    EXPECT_TRUE(fx.frame->mask().isEmpty());
}

TEST(XpFramePaint, CollapsedFrameIsItsHeaderWithTheChevronPointingUp)
{
    Fixture fx;
    fx.frame->SetExpandable(true);
    fx.frame->SetContainerResizable(true);
    EXPECT_FALSE(fx.frame->GripRegion().isEmpty());
    fx.frame->Collapse();
    EXPECT_EQ(fx.frame->height(), 25);
    const QImage img = fx.render();
    ASSERT_EQ(img.size(), QSize(200, 25));
    const QColor button = Hex(0xACBFE3);
    // Pointing up: (5,7) -> (8,4) drawn, the old downward stroke's (5,4) not.
    EXPECT_EQ(At(img, 182, 9), button);
    EXPECT_EQ(At(img, 185, 6), button);
    EXPECT_NE(At(img, 182, 6), button);
    EXPECT_TRUE(fx.frame->GripRegion().isEmpty());
}

TEST(XpFramePaint, ChevronLooksTheSameWithThePointerOverIt)
{
    // Hovering changes only the pointer over the grip; the chevron keeps its drawing.
    Fixture fx;
    fx.frame->SetExpandable(true);
    fx.form.show();
    const QImage before = fx.render();
    const QPointF over(185, 9);
    QMouseEvent move(QEvent::MouseMove, over, fx.frame->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(fx.frame, &move);
    const QImage hovered = fx.render();
    EXPECT_EQ(hovered.copy(fx.frame->ChevronRegion()), before.copy(fx.frame->ChevronRegion()));
    EXPECT_EQ(At(hovered, 182, 6), Hex(0xACBFE3));
    EXPECT_EQ(fx.frame->cursor().shape(), Qt::ArrowCursor);
}

TEST(XpFramePaint, HeaderPictureSitsCentredInEachHeaderSize)
{
    QImage pic(16, 16, QImage::Format_RGB32);
    pic.fill(Qt::red);
    pic.setPixel(0, 0, qRgb(255, 255, 255)); // the transparent colour
    pic.setPixel(15, 15, qRgb(255, 255, 255));
    struct Case {
        int headerSize, top;
    };
    for (const Case c : {Case{0, 1}, Case{1, 4}, Case{2, 12}}) {
        SCOPED_TRACE(c.headerSize);
        Fixture fx;
        fx.frame->SetHeaderSize(c.headerSize);
        fx.frame->SetHeaderPicture(FramePicture{{}, pic});
        const QImage img = fx.render();
        EXPECT_EQ(At(img, 5, c.top), QColor(Qt::red));
        EXPECT_EQ(At(img, 4 + 14, c.top + 14), QColor(Qt::red));
        EXPECT_NE(At(img, 4 + 16, c.top + 8), QColor(Qt::red));
        // Pixels of the top-left pixel's colour are left out: the bar shows through.
        EXPECT_NE(At(img, 4, c.top), QColor(Qt::white));
        EXPECT_NE(At(img, 4 + 15, c.top + 15), QColor(Qt::white));
    }
}

TEST(XpFramePaint, CustomColoursReadThePropertiesAndEndTheHeaderEarlier)
{
    Fixture fx;
    fx.frame->SetContainerBorderStyle(5); // no border, so the bar ends show
    fx.frame->SetHeaderBackColor(OleRGB(1, 2, 3));
    QImage img = fx.render();
    EXPECT_EQ(At(img, 198, 10), At(img, 197, 10)); // themed header reaches W - 2
    fx.frame->SetUseCustomColors(true);
    img = fx.render();
    EXPECT_EQ(At(img, 100, 50), Sys(COLOR_BTNFACE)); // container in the button face
    EXPECT_EQ(At(img, 5, 0), QColor(1, 2, 3));       // first row of the vertical fill
    EXPECT_EQ(At(img, 198, 10), Sys(COLOR_BTNFACE)); // the surface shows at W - 2
    EXPECT_NE(At(img, 197, 10), Sys(COLOR_BTNFACE));
}

TEST(XpFramePaint, CloseButtonStaysWithoutHeaderAndHiddenBarsDrawNothing)
{
    Fixture fx;
    fx.frame->SetCloseable(true);
    fx.frame->SetExpandable(true);
    fx.frame->SetHeaderVisible(false);
    fx.frame->SetFooterVisible(false);
    const QImage img = fx.render();
    EXPECT_EQ(At(img, 178, 3), Hex(0xACBFE3));
    EXPECT_FALSE(fx.frame->CloseRegion().isEmpty());
    EXPECT_TRUE(fx.frame->ChevronRegion().isEmpty()); // no header, no chevron
    EXPECT_EQ(At(img, 100, 2), Hex(0x8EB3E7));        // container from the top
    EXPECT_EQ(At(img, 100, 97), Hex(0x8EB3E7));       // and down to the bottom
}

} // namespace
} // namespace korvi
