#pragma once
// Twips, the unit window and control positions are designed in (1440 to the inch).
// At 96 dots per inch a pixel is 15 twips; on other screens the twips per pixel follow
// the screen's logical dots per inch (1440 / dpi), as Windows forms measure them.
// Conversions to pixels round to nearest with halves to even.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace korvi {

inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kDesignDpi = 96.0; // the design dpi: 15 twips per pixel

// Twips per pixel at a given dots-per-inch (15 at 96 dpi, 12 at 120, 10 at 144).
constexpr double TwipsPerPixelForDpi(double dpi)
{
    return dpi > 0 ? kTwipsPerInch / dpi : kTwipsPerInch / kDesignDpi;
}

// The screen's twips per pixel: the logical dpi of the screen `w` is on (the primary
// screen when w is null or not on a screen yet; 15 when there is no screen at all).
double TwipsPerPixelX(const QWidget* w = nullptr);
double TwipsPerPixelY(const QWidget* w = nullptr);

// Round to nearest, halves to even.
int RoundHalfEven(double v);

// Pure conversions at a given scale.
int TwipsToPixels(double twips, double twipsPerPixel);
double PixelsToTwips(int pixels, double twipsPerPixel);

// Conversions at the screen's scale (of `w`'s screen, or the primary screen).
int TwipsToPixelsX(double twips, const QWidget* w = nullptr);
int TwipsToPixelsY(double twips, const QWidget* w = nullptr);
double PixelsToTwipsX(int pixels, const QWidget* w = nullptr);
double PixelsToTwipsY(int pixels, const QWidget* w = nullptr);

// A rectangle, size or point given in twips, in pixels. Each edge is converted on its
// own, as Windows forms place controls (left, top, width, height).
QRect TwipsRect(int left, int top, int width, int height, const QWidget* w = nullptr);
QSize TwipsSize(int width, int height, const QWidget* w = nullptr);
QPoint TwipsPoint(int left, int top, const QWidget* w = nullptr);

} // namespace korvi
