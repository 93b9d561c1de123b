/*
 * Converts between twips and pixels at the dots per inch of a widget's screen. It falls back to
 * the primary screen, and then to 96 dpi when no screen is found.
 */
#include "controls/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace korvi {

namespace {

const QScreen* ScreenOf(const QWidget* w)
{
    if (w) {
        if (const QScreen* s = w->screen())
            return s;
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

double TwipsPerPixelX(const QWidget* w)
{
    const QScreen* s = ScreenOf(w);
    return TwipsPerPixelForDpi(s ? s->logicalDotsPerInchX() : kDesignDpi);
}

double TwipsPerPixelY(const QWidget* w)
{
    const QScreen* s = ScreenOf(w);
    return TwipsPerPixelForDpi(s ? s->logicalDotsPerInchY() : kDesignDpi);
}

int RoundHalfEven(double v)
{
    const double r = std::round(v);
    // Example: 2.5 has lower 2, even, giving 2; 3.5 has lower 3, giving 4; -2.5 has lower -3, odd
    // under fmod, giving -2.
    if (std::fabs(v - std::trunc(v)) == 0.5) {
        // A half: take the even neighbour.
        const double lower = std::floor(v);
        return static_cast<int>(std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0);
    }
    return static_cast<int>(r);
}

int TwipsToPixels(double twips, double twipsPerPixel)
{
    // A zero or negative scale falls back to the design scale of 15 twips per pixel.
    if (twipsPerPixel <= 0)
        twipsPerPixel = TwipsPerPixelForDpi(kDesignDpi);
    return RoundHalfEven(twips / twipsPerPixel);
}

double PixelsToTwips(int pixels, double twipsPerPixel)
{
    // No rounding here; the result stays a double.
    return pixels * twipsPerPixel;
}

int TwipsToPixelsX(double twips, const QWidget* w)
{
    return TwipsToPixels(twips, TwipsPerPixelX(w));
}

int TwipsToPixelsY(double twips, const QWidget* w)
{
    return TwipsToPixels(twips, TwipsPerPixelY(w));
}

double PixelsToTwipsX(int pixels, const QWidget* w)
{
    return PixelsToTwips(pixels, TwipsPerPixelX(w));
}

double PixelsToTwipsY(int pixels, const QWidget* w)
{
    return PixelsToTwips(pixels, TwipsPerPixelY(w));
}

QRect TwipsRect(int left, int top, int width, int height, const QWidget* w)
{
    // At 120 dpi (12 twips per pixel), left 1410 gives 117.5, rounded to 118, and width 30 gives
    // 2.5, rounded to 2.
    return {TwipsToPixelsX(left, w), TwipsToPixelsY(top, w), TwipsToPixelsX(width, w),
            TwipsToPixelsY(height, w)};
}

QSize TwipsSize(int width, int height, const QWidget* w)
{
    return {TwipsToPixelsX(width, w), TwipsToPixelsY(height, w)};
}

QPoint TwipsPoint(int left, int top, const QWidget* w)
{
    return {TwipsToPixelsX(left, w), TwipsToPixelsY(top, w)};
}

} // namespace korvi
