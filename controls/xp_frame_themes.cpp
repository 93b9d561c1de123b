/*
 * Supplies the frame's colour themes, colour blending, and the gradient and rounded-shape drawing
 * used to paint and clip the control. ThemeColors turns a row of the kThemes table into
 * FrameColors, and ApplyAppearance fills a FrameColors either from the custom colour properties or
 * from the chosen theme. The drawing helpers take OLE colours, split them into channels through
 * TranslateOleColor and build each gradient in an RGB32 QImage that is drawn in one call.
 * RoundRectRegion computes a rounded mask, and SmoothForm applies it to a widget at the widget's
 * current size.
 */
#include "controls/xp_frame_themes.h"

#include "controls/twips.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace korvi {

namespace {

// #RRGGBB as an OLE colour.
constexpr OleColor Hex(std::uint32_t rrggbb)
{
    // Puts each byte of 0xRRGGBB into the matching argument of OleRGB, so the table's rows read
    // like ordinary hex colours.
    return OleRGB(static_cast<int>((rrggbb >> 16) & 0xFFu), static_cast<int>((rrggbb >> 8) & 0xFFu),
                  static_cast<int>(rrggbb & 0xFFu));
}

struct Channels {
    int r, g, b;
};

// Reads red from the low byte of the translated value, green from the next and blue from the
// third, so system colours are resolved before any arithmetic.
Channels Split(OleColor c)
{
    const std::uint32_t rgb = TranslateOleColor(c);
    return {static_cast<int>(rgb & 0xFFu), static_cast<int>((rgb >> 8) & 0xFFu),
            static_cast<int>((rgb >> 16) & 0xFFu)};
}

// Columns: HeaderBack, HeaderFade, HeaderFore, ButtonFore, FooterBack, FooterFade,
// FooterFore, ContainerTop, ContainerBottom, Border. A 0 fade in themes 1 and 10 is a
// blend, filled in by ThemeColors.
constexpr std::array<std::array<std::uint32_t, 10>, kThemeCount> kThemes = {{
    {0x89AAE0, 0x072164, 0xD7E6FB, 0xACBFE3, 0x092A7F, 0x6691D7, 0xD7E6FB, 0x8EB3E7, 0x8EB3E7,
     0x012D96},
    {0xA0A0A0, 0, 0xFFFFFF, 0xDCDCDC, 0xA9A9A9, 0x696969, 0xD7E6FB, 0x707070, 0x707070, 0x444444},
    {0xD8E4F8, 0x316AC5, 0xD7E6FB, 0x4169E1, 0x316AC5, 0xD3E5FA, 0xD7E6FB, 0xF3FFFF, 0x8EB3E7,
     0xC0D3F0},
    {0xFFFFFF, 0xC9D3F3, 0x002963, 0xACBFE3, 0xFFFFFF, 0xB8CDEC, 0x002963, 0xFFFFFF, 0xC9D3F3,
     0xB8CDEC},
    {0xE4EBC8, 0xAFC28E, 0x649058, 0x8FBC8B, 0xA5B679, 0xE9F4CF, 0xD7E6FB, 0xE9F4CF, 0xE9F4CF,
     0x649058},
    {0xDBDCE8, 0x9593B1, 0x777697, 0x6A5ACD, 0x9593B1, 0xCFDFEF, 0xD7E6FB, 0xE8E8E8, 0xE8E8E8,
     0x777697},
    {0xD1E3FB, 0x6A8CCB, 0x6E6D8F, 0x2D5099, 0xB0C4DE, 0x6495ED, 0xD7E6FB, 0xFFFFFF, 0xFFFFFF,
     0x000080},
    {0xFF7A00, 0x820000, 0xFFDEAD, 0xF6AC54, 0xB46301, 0x820000, 0xD7E6FB, 0xFFDEAD, 0xE0B461,
     0x8B0000},
    {0x48D1CC, 0x2B676D, 0xE9FAF8, 0xC1F0EA, 0x008B8B, 0x008080, 0xD7E6FB, 0xE0FFFF, 0xE0FFFF,
     0x41836F},
    {0xC0C0C0, 0x333333, 0xEBEBEB, 0xDCDCDC, 0x808080, 0xD3D3D3, 0xD7E6FB, 0xEBEBEB, 0xEBEBEB,
     0x333333},
    {0x5180D0, 0, 0xFF0000, 0xBF0000, 0x5180D0, 0, 0xD7E6FB, 0x8EB3E7, 0x8EB3E7, 0x002D96},
    {0x002D96, 0x5987D6, 0xACBFE3, 0xACBFE3, 0xFFFFFF, 0xC9D3F3, 0xD7E6FB, 0xF6F7F8, 0xF6F7F8,
     0x7C7C94},
}};

// In RGB32 each pixel is one QRgb, which is why scan lines are written through QRgb pointers
// below.
constexpr QImage::Format kImageFormat = QImage::Format_RGB32;

QRgb ToQRgb(const Channels& c)
{
    return qRgb(c.r, c.g, c.b);
}

} // namespace

std::optional<FrameColors> ThemeColors(int appearance)
{
    // An out-of-range appearance yields nothing, and ApplyAppearance then leaves the colours as
    // they were.
    if (appearance < 0 || appearance >= kThemeCount)
        return std::nullopt;
    const auto& row = kThemes[static_cast<std::size_t>(appearance)];
    // The zero fades of rows 1 and 10 are replaced below; theme 1's header fade is 0x5A5A5A scaled
    // by 230/255, so each channel 90 becomes 81.
    FrameColors c{Hex(row[0]), Hex(row[1]), Hex(row[2]), Hex(row[3]), Hex(row[4]),
                  Hex(row[5]), Hex(row[6]), Hex(row[7]), Hex(row[8]), Hex(row[9])};
    // Darkened fades, computed each time the theme is applied.
    if (appearance == 1)
        c.HeaderFade = dBlendColor(Hex(0x5A5A5A), 0, 230);
    // Channels 11, 63 and 153 of 0x0B3F99 scale to 10, 57 and 138, and both fades of theme 10 get
    // that colour.
    if (appearance == 10)
        c.HeaderFade = c.FooterFade = dBlendColor(Hex(0x0B3F99), 0, 230);
    return c;
}

// Custom colours overwrite only the fields listed; a theme replaces the whole struct.
void ApplyAppearance(const XpFrameProperties& p, FrameColors& colors)
{
    if (p.UseCustomColors) {
        // The painting reads the custom colours from the properties themselves; this copy
        // shows only when an unknown theme is chosen afterwards. ContainerBottom stays.
        colors.HeaderBack = p.HeaderBackColor;
        colors.HeaderFade = p.HeaderFadeColor;
        colors.HeaderFore = p.HeaderTextColor;
        colors.ButtonFore = p.CollapseButtonColor;
        colors.FooterBack = p.FooterBackColor;
        colors.FooterFade = p.FooterFadeColor;
        colors.FooterFore = p.FooterTextColor;
        colors.ContainerTop = p.ContainerFadeColor;
        colors.Border = p.ContainerBorderColor;
    } else if (const auto theme = ThemeColors(p.Appearence)) {
        colors = *theme;
    }
}

// Alpha weights `from`: 255 returns `from`, 0 returns `to`, and each channel is rounded half to
// even and clamped to 0-255.
OleColor dBlendColor(OleColor from, OleColor to, int alpha)
{
    const Channels f = Split(from);
    const Channels t = Split(to);
    auto mix = [alpha](int a, int b) {
        const double v = (255.0 - alpha) * b / 255.0 + static_cast<double>(alpha) * a / 255.0;
        if (!(v > 0)) // also NaN-safe
            return 0;
        return v >= 255 ? 255 : RoundHalfEven(v);
    };
    return OleRGB(mix(f.r, t.r), mix(f.g, t.g), mix(f.b, t.b));
}

void UtilDrawBackground(QPainter& p, OleColor colorStart, OleColor colorEnd, int left, int top,
                        int right, int bottom, int horizontal)
{
    const int w = right - left;
    const int h = bottom - top;
    if (w <= 0 || h <= 0)
        return;
    const Channels c0 = Split(colorStart);
    const Channels c1 = Split(colorEnd);
    // Nonzero `horizontal` ramps down the rows; zero ramps across the columns.
    const int steps = horizontal == 0 ? w : h;
    QImage img(w, h, kImageFormat);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int i = horizontal == 0 ? x : y;
            // The index stops at steps - 1, so the end colour is never fully reached; with w = 4
            // and red from 0 to 255, the last column gets 255 * 3 / 4 = 191.
            line[x] = ToQRgb({c0.r + (c1.r - c0.r) * i / steps, c0.g + (c1.g - c0.g) * i / steps,
                              c0.b + (c1.b - c0.b) * i / steps});
        }
    }
    p.drawImage(left, top, img);
}

void DrawVerticalGradientDIB(QPainter& p, int left, int top, int right, int bottom,
                             OleColor topColor, OleColor bottomColor)
{
    const int w = right - left;
    const int h = bottom - top;
    if (h < 1 || w < 1)
        return;
    const Channels c1 = Split(topColor);
    const Channels c2 = Split(bottomColor);
    // The whole ramp is built in memory and copied in one call.
    QImage img(w, h, kImageFormat);
    for (int y = 0; y < h; ++y) {
        // Integer division truncates toward zero; with h = 2 the rows are the top colour and the
        // top plus half the difference.
        const QRgb px = ToQRgb({c1.r + (y * (c2.r - c1.r)) / h, c1.g + (y * (c2.g - c1.g)) / h,
                                c1.b + (y * (c2.b - c1.b)) / h});
        std::fill_n(reinterpret_cast<QRgb*>(img.scanLine(y)), w, px);
    }
    p.drawImage(left, top, img);
}

void UtilDrawShapeStyle(QPainter& p, int x1, int y1, int x2, int y2, int radius)
{
    // With a one-pixel pen an aliased QRect outline covers x .. x + width inclusive, so
    // (x2 - x1 - 1) keeps the right and bottom edges exclusive.
    const QRect r(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
    // The radius is treated as a diameter and halved for each corner; 0 or 1 gives square corners.
    if (radius <= 1)
        p.drawRect(r);
    else
        p.drawRoundedRect(r, radius / 2.0, radius / 2.0);
}

QRegion RoundRectRegion(int w, int h, int r)
{
    if (w <= 0 || h <= 0)
        return {};
    // Clamping keeps the corner arcs inside the rectangle, and r <= 1 gives the full unrounded
    // area.
    r = std::min({r, w, h});
    if (r <= 1)
        return QRegion(0, 0, w, h);
    const double rad = r / 2.0;
    // The full-width middle band skips ceil(r/2) rows at the top and at the bottom; the loop adds
    // those rows with an inset.
    QRegion region(0, static_cast<int>(std::ceil(rad)), w,
                   h - 2 * static_cast<int>(std::ceil(rad)));
    // Each corner row keeps the span of the circle of diameter r through its pixel centres.
    for (int y = 0; y < static_cast<int>(std::ceil(rad)); ++y) {
        const double dy = rad - (y + 0.5);
        const double dx = std::sqrt(std::max(0.0, rad * rad - dy * dy));
        // For w = h = 10 and r = 4, row 0 has dy 1.5 and dx about 1.32, giving inset 1; row 1 has
        // inset 0 and is full width.
        const int inset = static_cast<int>(std::lround(rad - dx));
        region += QRect(inset, y, w - 2 * inset, 1);
        region += QRect(inset, h - 1 - y, w - 2 * inset, 1);
    }
    return region;
}

void SmoothForm(QWidget* frm, double curvature)
{
    if (!frm)
        return;
    // The mask is built from the widget's current size and curvature rounded half to even; a null
    // widget is ignored.
    frm->setMask(RoundRectRegion(frm->width(), frm->height(), RoundHalfEven(curvature)));
}

} // namespace korvi
