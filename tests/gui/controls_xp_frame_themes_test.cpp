// Themed frame control: colour themes, blending and the gradient and shape utilities.

#include "controls/xp_frame_themes.h"
#include "gui_test_util.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvi {
namespace {

QColor Px(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

QImage Canvas(int w, int h)
{
    // The canvas is filled white so any pixel a drawing call leaves untouched reads back white.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

TEST(XpFrameThemes, BlendRoundsAndClamps)
{
    // Alpha 230 out of 255 toward black gives 90 × 230 / 255 = 81.2, which is 0x51. For 0x0B it
    // gives 11 × 230 / 255 = 9.92, which becomes 0x0A, so results are rounded rather than
    // truncated.
    EXPECT_EQ(dBlendColor(OleRGB(0x5A, 0x5A, 0x5A), 0, 230), OleRGB(0x51, 0x51, 0x51));
    EXPECT_EQ(dBlendColor(OleRGB(0x0B, 0x3F, 0x99), 0, 230), OleRGB(0x0A, 0x39, 0x8A));
    // Without an alpha argument the blend uses alpha 0 and gives the second colour unchanged.
    EXPECT_EQ(dBlendColor(OleRGB(1, 2, 3), OleRGB(4, 5, 6)), OleRGB(4, 5, 6)); // alpha 0
    EXPECT_EQ(dBlendColor(OleRGB(1, 2, 3), OleRGB(4, 5, 6), 255), OleRGB(1, 2, 3));
    // Alphas outside 0-255 stay within the channel range instead of wrapping.
    EXPECT_EQ(dBlendColor(OleRGB(255, 255, 0), OleRGB(0, 0, 255), 600), OleRGB(255, 255, 0));
    EXPECT_EQ(dBlendColor(OleRGB(255, 0, 0), OleRGB(0, 0, 255), -600), OleRGB(0, 0, 255));
    // System colours are translated first.
    const std::uint32_t face = TranslateOleColor(OleSysColor(COLOR_BTNFACE));
    EXPECT_EQ(static_cast<std::uint32_t>(dBlendColor(OleSysColor(COLOR_BTNFACE), 0, 255)), face);
}

TEST(XpFrameThemes, TwelveThemesWithComputedFades)
{
    // Every index from 0 to kThemeCount - 1 has a theme. Indices 12 and -1 return an empty
    // optional.
    for (int i = 0; i < kThemeCount; ++i)
        EXPECT_TRUE(ThemeColors(i).has_value()) << i;
    EXPECT_FALSE(ThemeColors(12));
    EXPECT_FALSE(ThemeColors(-1));
    const FrameColors t2 = *ThemeColors(2);
    EXPECT_EQ(t2.ContainerTop, OleRGB(0xF3, 0xFF, 0xFF));
    EXPECT_EQ(t2.Border, OleRGB(0xC0, 0xD3, 0xF0));
    // The fades equal the blend results checked above (0x51 and 0x0A, 0x39, 0x8A), so they are
    // computed by blending rather than listed.
    EXPECT_EQ(ThemeColors(1)->HeaderFade, OleRGB(0x51, 0x51, 0x51));
    EXPECT_EQ(ThemeColors(10)->HeaderFade, OleRGB(0x0A, 0x39, 0x8A));
    EXPECT_EQ(ThemeColors(10)->FooterFade, OleRGB(0x0A, 0x39, 0x8A));
    EXPECT_EQ(ThemeColors(11)->Border, OleRGB(0x7C, 0x7C, 0x94));
}

TEST(XpFrameThemes, ApplyAppearanceCopiesCustomColoursOrKeepsForUnknownThemes)
{
    XpFrameProperties p;
    FrameColors c = *ThemeColors(3);
    p.UseCustomColors = true;
    p.ContainerFadeColor = OleRGB(9, 9, 9);
    // With custom colours on, HeaderBack, ButtonFore and ContainerTop are copied from the
    // properties. ContainerTop takes ContainerFadeColor, and ContainerBottom keeps the theme's
    // value.
    ApplyAppearance(p, c);
    EXPECT_EQ(c.HeaderBack, p.HeaderBackColor);
    EXPECT_EQ(c.ButtonFore, p.CollapseButtonColor);
    EXPECT_EQ(c.ContainerTop, OleRGB(9, 9, 9));
    EXPECT_EQ(c.ContainerBottom, ThemeColors(3)->ContainerBottom);
    const FrameColors before = c;
    p.UseCustomColors = false;
    p.Appearence = 12;
    ApplyAppearance(p, c);
    EXPECT_EQ(c, before);
}

TEST(XpFrameThemes, VerticalRampRowsStepDownToJustAboveTheEndColour)
{
    QImage img = Canvas(3, 12);
    {
        QPainter p(&img);
        // The rows run from 1 to 11, so ten rows are drawn. Row 1 + y gets grey level y, from 0 to
        // 9, which is one step short of the end colour 10.
        DrawVerticalGradientDIB(p, 0, 1, 3, 11, 0, OleRGB(10, 10, 10));
    }
    EXPECT_EQ(Px(img, 0, 0), QColor(Qt::white));
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(Px(img, 2, 1 + y), QColor(y, y, y)) << y;
    EXPECT_EQ(Px(img, 0, 11), QColor(Qt::white)); // the end colour row is not copied

    // Less than one row high: nothing.
    QImage flat = Canvas(3, 3);
    {
        QPainter p(&flat);
        // Top and bottom are equal, so there are zero rows and nothing is painted.
        DrawVerticalGradientDIB(p, 0, 2, 3, 2, 0, 0);
    }
    EXPECT_EQ(Px(flat, 1, 2), QColor(Qt::white));
}

TEST(XpFrameThemes, BackgroundRunsLeftToRightUnlessAskedOtherwise)
{
    QImage img = Canvas(12, 12);
    {
        QPainter p(&img);
        // Ten columns are drawn from 0 to 100, so column x gets 10 × (x - 1). The last drawn
        // column, 10, is 90, and column 11 stays white.
        UtilDrawBackground(p, OleRGB(0, 0, 0), OleRGB(100, 100, 100), 1, 1, 11, 11);
    }
    EXPECT_EQ(Px(img, 1, 5), QColor(0, 0, 0));
    EXPECT_EQ(Px(img, 1, 10), QColor(0, 0, 0));
    EXPECT_EQ(Px(img, 10, 5), QColor(90, 90, 90));
    EXPECT_EQ(Px(img, 11, 5), QColor(Qt::white)); // right edge exclusive
    {
        QPainter p(&img);
        // With the extra argument 1 the ramp runs top to bottom. Row 1 is black whatever the
        // column, and row 10 is 90.
        UtilDrawBackground(p, OleRGB(0, 0, 0), OleRGB(100, 100, 100), 1, 1, 11, 11, 1);
    }
    EXPECT_EQ(Px(img, 10, 1), QColor(0, 0, 0));
    EXPECT_EQ(Px(img, 5, 10), QColor(90, 90, 90));
}

TEST(XpFrameThemes, ShapeOutlineKeepsRightAndBottomExclusive)
{
    QImage img = Canvas(10, 10);
    {
        QPainter p(&img);
        p.setPen(QPen(Qt::black, 1));
        // The outline from (0, 0) to (9, 9) marks pixels 0 to 8 only. The inside is not filled.
        UtilDrawShapeStyle(p, 0, 0, 9, 9, 0);
    }
    EXPECT_EQ(Px(img, 0, 0), QColor(Qt::black));
    EXPECT_EQ(Px(img, 8, 8), QColor(Qt::black));
    EXPECT_EQ(Px(img, 9, 9), QColor(Qt::white));
    EXPECT_EQ(Px(img, 4, 4), QColor(Qt::white));
}

TEST(XpFrameThemes, RoundedRegionsCutTheCorners)
{
    const QRegion square = RoundRectRegion(40, 30, 0);
    EXPECT_TRUE(square.contains(QPoint(0, 0)));
    // A radius of 20 removes both corner points, while the edge midpoints stay inside. x = 40 is
    // outside because the width is exclusive.
    const QRegion round = RoundRectRegion(40, 30, 20);
    EXPECT_FALSE(round.contains(QPoint(0, 0)));
    EXPECT_FALSE(round.contains(QPoint(39, 29)));
    EXPECT_TRUE(round.contains(QPoint(20, 0)));
    EXPECT_TRUE(round.contains(QPoint(0, 15)));
    EXPECT_TRUE(round.contains(QPoint(39, 15)));
    EXPECT_FALSE(round.contains(QPoint(40, 15)));

    QWidget w;
    w.resize(50, 50);
    // A fractional radius is accepted. The mask drops the corner and keeps the centre.
    SmoothForm(&w, 16.4);
    EXPECT_FALSE(w.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w.mask().contains(QPoint(25, 25)));
}

} // namespace
} // namespace korvi
