#pragma once
// Colour themes and drawing utilities of the themed frame control (xpFrame): the twelve
// built-in colour sets, the effective colour set, colour blending, the two gradient fills,
// rounded rectangles and rounded window shapes. Hosts may use the utilities for their own
// drawing too. Colours are OLE colours (controls/ole_color.h); system colours are resolved
// through the application palette before they are drawn.

#include "controls/ole_color.h"
#include "controls/xp_frame_properties.h"

#include <QRegion>

#include <optional>

class QPainter;
class QWidget;

namespace korvi {

// The effective colours the painting uses; all black until first filled.
struct FrameColors {
    OleColor HeaderBack = 0;
    OleColor HeaderFade = 0;
    OleColor HeaderFore = 0;
    OleColor ButtonFore = 0;
    OleColor FooterBack = 0;
    OleColor FooterFade = 0;
    OleColor FooterFore = 0;
    OleColor ContainerTop = 0;
    OleColor ContainerBottom = 0;
    OleColor Border = 0;

    bool operator==(const FrameColors&) const = default;
};

inline constexpr int kThemeCount = 12;

// The colour set of theme 0-11; nothing for any other value.
std::optional<FrameColors> ThemeColors(int appearance);

// Fills `colors` from the custom colour properties when UseCustomColors is on, else from
// the theme Appearence chooses; an unknown theme leaves `colors` as they are.
void ApplyAppearance(const XpFrameProperties& p, FrameColors& colors);

// Blends two colours: Alpha 255 gives `from`, 0 gives `to`. Each channel is rounded to
// nearest (halves to even) and held within 0-255, whatever the alpha.
OleColor dBlendColor(OleColor from, OleColor to, int alpha = 0);

// Fills (left, top)-(right, bottom), right and bottom exclusive, with a two-colour
// gradient: left to right when `horizontal` is 0, top to bottom otherwise.
void UtilDrawBackground(QPainter& p, OleColor colorStart, OleColor colorEnd, int left, int top,
                        int right, int bottom, int horizontal = 0);

// The container ramp: row y of the h rows from `top` gets, per channel,
// c1 + y * (c2 - c1) / h (truncated); so the last colour itself lies just below the ramp.
void DrawVerticalGradientDIB(QPainter& p, int left, int top, int right, int bottom,
                             OleColor topColor, OleColor bottomColor);

// The rounded rectangle (x1, y1)-(x2, y2), right and bottom exclusive, with corners of
// width and height `radius`, in the painter's current pen and brush.
void UtilDrawShapeStyle(QPainter& p, int x1, int y1, int x2, int y2, int radius);

// The region of the rounded rectangle (0, 0)-(w, h) with corners of width and height r.
QRegion RoundRectRegion(int w, int h, int r);

// Gives a window rounded corners of width and height round(curvature).
void SmoothForm(QWidget* frm, double curvature = 0);

} // namespace korvi
