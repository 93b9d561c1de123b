// Twips and OLE colour helpers (controls/twips.h, controls/ole_color.h).

#include "controls/ole_color.h"
#include "controls/twips.h"
#include "gui_test_util.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvi {
namespace {

// Twips per pixel is 1440 twips per inch divided by the dots per inch: 1440/96 = 15, 1440/120 =
// 12, 1440/144 = 10. A DPI of zero falls back to 15.
TEST(Twips, FifteenTwipsPerPixelAt96Dpi)
{
    EXPECT_DOUBLE_EQ(TwipsPerPixelForDpi(96), 15.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixelForDpi(120), 12.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixelForDpi(144), 10.0);
    EXPECT_DOUBLE_EQ(TwipsPerPixelForDpi(0), 15.0); // no screen: the design value
}

// Pixels are twips divided by twips per pixel, rounded: 375/15 = 25 and 1440/10 = 144.
// PixelsToTwips multiplies back, so 25 × 15 = 375.
TEST(Twips, ConvertsAtAGivenScale)
{
    EXPECT_EQ(TwipsToPixels(1440, 15), 96);
    EXPECT_EQ(TwipsToPixels(375, 15), 25);
    EXPECT_EQ(TwipsToPixels(1440, 10), 144);
    EXPECT_DOUBLE_EQ(PixelsToTwips(25, 15), 375.0);
    // Halves go to the even neighbour.
    EXPECT_EQ(TwipsToPixels(37.5, 15), 2); // 2.5
    EXPECT_EQ(TwipsToPixels(52.5, 15), 4); // 3.5
    // Negative halves follow the same rule: -2.5 goes to -2 and -1.5 to -2, where rounding away
    // from zero would give -3 and -2.
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
    EXPECT_EQ(RoundHalfEven(2.4), 2);
    EXPECT_EQ(RoundHalfEven(2.6), 3);
}

// The X and Y scales come from the widget's screen. TwipsRect must equal its four values each
// converted on its own axis, position and size alike.
TEST(Twips, ScreenScaleFollowsTheScreenDpi)
{
    QWidget w;
    const double tpp = TwipsPerPixelX(&w);
    ASSERT_GT(tpp, 0);
    EXPECT_EQ(TwipsToPixelsX(1440 * 2, &w), RoundHalfEven(2880 / tpp));
    EXPECT_EQ(TwipsRect(120, 240, 1215, 375, &w),
              QRect(TwipsToPixelsX(120, &w), TwipsToPixelsY(240, &w), TwipsToPixelsX(1215, &w),
                    TwipsToPixelsY(375, &w)));
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // The test screen has 96 dpi: the design scale.
        EXPECT_DOUBLE_EQ(tpp, 15.0);
        // At 15 twips per pixel, 1215/15 = 81 and 375/15 = 25.
        EXPECT_EQ(TwipsSize(1215, 375, &w), QSize(81, 25));
    }
}

// OLE colours keep red in the low byte and blue in the third: RGB(0, 70, 213) packs as 0x00D54600,
// since 70 is 0x46 and 213 is 0xD5. Translating a plain RGB value gives it back unchanged.
TEST(OleColor, RgbValuesHaveRedInTheLowByte)
{
    EXPECT_EQ(OleRGB(192, 192, 192), 0x00C0C0C0);
    EXPECT_EQ(OleRGB(0, 70, 213), 0x00D54600);
    EXPECT_EQ(RgbToQColor(0x00D54600), QColor(0, 70, 213));
    EXPECT_EQ(QColorToRgb(QColor(0, 70, 213)), 0x00D54600u);
    EXPECT_EQ(TranslateOleColor(OleRGB(1, 2, 3)), 0x00030201u);
    EXPECT_EQ(OleToQColor(OleRGB(255, 0, 0)), QColor(255, 0, 0));
}

// A system colour is its index with the top bit set, so COLOR_BTNFACE gives 0x8000000F. It is
// looked up in the palette's active group: Button (11, 22, 33) comes back packed as 0x0021160B.
TEST(OleColor, SystemColoursComeFromThePalette)
{
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Button, QColor(11, 22, 33));
    pal.setColor(QPalette::Active, QPalette::ButtonText, QColor(44, 55, 66));
    pal.setColor(QPalette::Active, QPalette::Base, QColor(7, 8, 9));
    EXPECT_TRUE(IsSystemColor(OleSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(static_cast<std::uint32_t>(OleSysColor(COLOR_BTNFACE)), 0x8000000Fu);
    EXPECT_FALSE(IsSystemColor(OleRGB(255, 255, 255)));
    EXPECT_FALSE(IsSystemColor(kKeepColor));
    EXPECT_EQ(TranslateOleColor(OleSysColor(COLOR_BTNFACE), pal), 0x0021160Bu);
    EXPECT_EQ(TranslateOleColor(OleSysColor(COLOR_BTNTEXT), pal), 0x0042372Cu);
    EXPECT_EQ(TranslateOleColor(OleSysColor(COLOR_WINDOW), pal), 0x00090807u);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE, pal), 0x0021160Bu);
    EXPECT_EQ(OleToQColor(OleSysColor(COLOR_BTNFACE), pal), QColor(11, 22, 33));
    // The application palette by default.
    EXPECT_EQ(RgbToQColor(TranslateOleColor(OleSysColor(COLOR_BTNFACE))),
              QGuiApplication::palette().color(QPalette::Active, QPalette::Button));
}

// kKeepColor translates to black but gives an invalid QColor, so a caller can tell "keep" apart
// from black. An unused system index and the other rejected high bytes here also give black, while
// a high byte of 2 keeps the low three bytes.
TEST(OleColor, RejectedValuesAreBlackAndMinusOneMeansKeep)
{
    EXPECT_EQ(TranslateOleColor(kKeepColor), 0u);
    EXPECT_EQ(TranslateOleColor(OleSysColor(25)), 0u); // unused index
    EXPECT_EQ(TranslateOleColor(static_cast<OleColor>(0x80000040u)), 0u);
    EXPECT_EQ(TranslateOleColor(static_cast<OleColor>(0x05123456u)), 0u);
    EXPECT_EQ(TranslateOleColor(static_cast<OleColor>(0x02123456u)), 0x00123456u);
    EXPECT_FALSE(OleToQColor(kKeepColor).isValid());
    EXPECT_EQ(OleToQColor(OleSysColor(25)), QColor(0, 0, 0));
}

// TranslateSysColor looks system colours up in the palette and passes plain RGB values through
// unchanged.
TEST(OleColor, TranslateSysColorTakesTheLowByteOfNegativeValues)
{
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::Button, QColor(11, 22, 33));
    EXPECT_EQ(TranslateSysColor(OleSysColor(COLOR_BTNFACE), pal), 0x0021160Bu);
    EXPECT_EQ(TranslateSysColor(OleRGB(9, 9, 9), pal), 0x00090909u);
}

} // namespace
} // namespace korvi
