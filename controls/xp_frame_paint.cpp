// Drawing of the themed frame control: window shape, container ramp, footer and header
// bars with their texts, border, pictures, chevron and close buttons, size grip, the
// classic group-box look and the plain preview shown while sizing.
//
// Rectangles are (left, top, right, bottom) with right and bottom exclusive. Button and
// grip strokes are polylines whose segments leave out their end point, drawn pixel by
// pixel so that they come out the same on every platform.

#include "controls/xp_frame.h"

#include "controls/twips.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <initializer_list>

namespace korvi {

namespace {

struct Ltrb {
    int left, top, right, bottom;
};

QColor Rgb(OleColor c)
{
    return RgbToQColor(TranslateOleColor(c));
}

// Each segment from one point to the next, without the segment's end point.
void Polyline(QPainter& p, std::initializer_list<QPoint> pts, QPoint origin)
{
    QPolygon pixels;
    const QPoint* prev = nullptr;
    for (const QPoint& pt : pts) {
        if (prev) {
            int x = prev->x() + origin.x();
            int y = prev->y() + origin.y();
            const int x1 = pt.x() + origin.x();
            const int y1 = pt.y() + origin.y();
            const int dx = std::abs(x1 - x);
            const int dy = -std::abs(y1 - y);
            const int sx = x < x1 ? 1 : -1;
            const int sy = y < y1 ? 1 : -1;
            int err = dx + dy;
            while (x != x1 || y != y1) {
                pixels << QPoint(x, y);
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y += sy;
                }
            }
        }
        prev = &pt;
    }
    p.drawPoints(pixels);
}

// ContainerBorderStyle: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none,
// 6 inside frame.
Qt::PenStyle PenStyleFor(int borderStyle)
{
    switch (borderStyle) {
    case 1:
        return Qt::DashLine;
    case 2:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default: // solid, and the inside-frame style, which is solid at one pixel
        return Qt::SolidLine;
    }
}

QPen ThinPen(const QColor& c, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(c, 1, style);
    pen.setCosmetic(true);
    return pen;
}

// Single-line text in one of nine placements, clipped to its box, on a transparent
// background so the bar's gradient shows between the letters.
void DrawAreaText(QPainter& p, const Ltrb& r, const QString& text, const QColor& colour,
                  const QFont& font, int flags)
{
    if (r.right <= r.left || r.bottom <= r.top || text.isEmpty())
        return;
    Qt::Alignment align = Qt::AlignLeft;
    if (flags & 0x1)
        align = Qt::AlignHCenter;
    else if (flags & 0x2)
        align = Qt::AlignRight;
    if (flags & 0x4)
        align |= Qt::AlignVCenter;
    else if (flags & 0x8)
        align |= Qt::AlignBottom;
    else
        align |= Qt::AlignTop;
    const QRect box(r.left, r.top, r.right - r.left, r.bottom - r.top);
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, static_cast<int>(align) | Qt::TextSingleLine, text);
    p.restore();
}

// An icon stretched to size x size; a bitmap scaled likewise with every pixel of its
// top-left pixel's colour left out.
void DrawPicture(QPainter& p, QPoint at, const FramePicture& pic, int size)
{
    if (pic.isNull() || size <= 0)
        return;
    if (pic.isIcon()) {
        p.drawPixmap(QRect(at, QSize(size, size)), pic.icon.pixmap(QSize(size, size)));
        return;
    }
    QImage img = pic.bitmap.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                     .convertToFormat(QImage::Format_ARGB32);
    const QRgb key = img.pixel(0, 0) & 0x00FFFFFFu;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & 0x00FFFFFFu) == key)
                line[x] = 0;
        }
    }
    p.drawImage(at, img);
}

// The button outline of a close or chevron box at (l, t); returns its hit area.
QRect DrawButtonBox(QPainter& p, int l, int t)
{
    Polyline(p, {{1, 14}, {1, 1}, {16, 1}, {16, 14}, {1, 14}}, {l, t});
    return QRect(QPoint(l + 1, t + 1), QPoint(l + 15, t + 14));
}

QRect DrawCloseButton(QPainter& p, int w)
{
    const int l = w - 23;
    const int t = 2;
    const QRect region = DrawButtonBox(p, l, t);
    Polyline(p, {{5, 5}, {8, 8}, {12, 4}}, {l, t});
    Polyline(p, {{6, 5}, {8, 7}, {11, 4}}, {l, t});
    Polyline(p, {{5, 10}, {8, 7}, {12, 11}}, {l, t});
    Polyline(p, {{6, 10}, {8, 8}, {11, 11}}, {l, t});
    return region;
}

QRect DrawChevron(QPainter& p, int w, bool closeable, bool collapsed)
{
    const int l = closeable ? w - 42 : w - 23;
    const int t = 2;
    const QRect region = DrawButtonBox(p, l, t);
    if (!collapsed) { // pointing down
        Polyline(p, {{5, 4}, {8, 7}, {12, 3}}, {l, t});
        Polyline(p, {{6, 4}, {8, 6}, {11, 3}}, {l, t});
        Polyline(p, {{5, 8}, {8, 11}, {12, 7}}, {l, t});
        Polyline(p, {{6, 8}, {8, 10}, {11, 7}}, {l, t});
    } else { // pointing up
        Polyline(p, {{5, 7}, {8, 4}, {12, 8}}, {l, t});
        Polyline(p, {{6, 7}, {8, 5}, {11, 8}}, {l, t});
        Polyline(p, {{5, 11}, {8, 8}, {12, 12}}, {l, t});
        Polyline(p, {{6, 11}, {8, 9}, {11, 12}}, {l, t});
    }
    return region;
}

QRect DrawSizeGrip(QPainter& p, int w, int h)
{
    const int l = w - 19;
    const int t = h - 19;
    const int r = w - 2;
    const int b = h - 2;
    const QPoint o(0, 0);
    Polyline(p, {{r - 4, t + 1}, {l - 1, b - 2}, {l, b - 2}, {r - 3, t + 1}}, o);
    Polyline(p, {{r - 4, t + 6}, {l + 4, b - 2}, {l + 5, b - 2}, {r - 3, t + 6}}, o);
    // Reaches below the frame's bottom edge, so the whole corner answers.
    return QRect(QPoint(l + 1, t + 1), QPoint(r - 3, b + t - 4));
}

} // namespace

int xpFrame::GetAreaHeight(bool header) const
{
    if (header) {
        switch (props_.HeaderSize) {
        case 0:
            return 18;
        case 1:
            return 25;
        case 2:
            return 40;
        default:
            return 0;
        }
    }
    switch (props_.FooterSize) {
    case 0:
        return 20;
    case 1:
        return 34;
    default:
        return 0;
    }
}

QRegion xpFrame::windowRegion(bool sizing) const
{
    if (props_.ClassicXPStyle && !sizing)
        return QRegion(rect());
    const int r = props_.ContainerShapeStyle == 1 ? props_.ContainerCornerRadius : 0;
    return RoundRectRegion(width(), height(), r);
}

void xpFrame::applyWindowRegion(bool sizing)
{
    const QRegion region = windowRegion(sizing);
    if (region == QRegion(rect())) {
        if (!mask().isEmpty())
            clearMask();
    } else if (mask() != region) {
        setMask(region);
    }
}

void xpFrame::updateLabel1()
{
    if (!props_.ClassicXPStyle) {
        label1_->hide();
        return;
    }
    label1_->setText(props_.HeaderText);
    QFont f = label1_->font();
    f.setFamily(props_.HeaderTextFont.family());
    label1_->setFont(f);
    QPalette pal = label1_->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 70, 213));
    pal.setColor(QPalette::Window, Rgb(props_.BackColor));
    label1_->setPalette(pal);
    label1_->adjustSize();
    label1_->move(9, -2);
    label1_->show();
    label1_->raise();
}

void xpFrame::DrawFrame()
{
    updateLabel1();
    applyWindowRegion(false);
    renderFrame();
    update();
}

void xpFrame::DrawFrameSizing()
{
    applyWindowRegion(true);
    for (QWidget* w : containedControls()) {
        if (!w->isHidden()) {
            w->hide();
            hiddenBySizing_.push_back(w);
        }
    }
    renderSizing();
    repaint();
}

void xpFrame::renderSizing()
{
    surface_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    surface_.fill(Qt::transparent);
    QPainter p(&surface_);
    p.setClipRegion(windowRegion(true));
    const OleColor c = props_.UseCustomColors ? props_.ContainerBackColor : colors_.ContainerTop;
    p.fillRect(rect(), Rgb(c));
}

void xpFrame::renderFrame()
{
    const int w = width();
    const int h = height();
    surface_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    surface_.fill(Qt::transparent);
    if (w <= 0 || h <= 0)
        return;
    QPainter p(&surface_);
    p.setClipRegion(windowRegion(false));
    // The surface's own background, showing where nothing else is drawn.
    p.fillRect(rect(), Rgb(props_.BackColor));

    const XpFrameProperties& q = props_;
    const int hh = GetAreaHeight(true);
    const int fh = GetAreaHeight(false);
    const int r = q.ContainerShapeStyle == 1 ? q.ContainerCornerRadius : 0;

    if (q.ClassicXPStyle) {
        p.setPen(ThinPen(QColor(208, 208, 191), PenStyleFor(q.ContainerBorderStyle)));
        p.setBrush(Qt::NoBrush);
        korvi::UtilDrawShapeStyle(p, 0, 4, w - 1, h - 1, 8);
        // The classic look has no buttons, grip or pictures: nothing there to hit.
        chevronRegion_ = closeRegion_ = gripRegion_ = QRect();
        return;
    }

    const bool custom = q.UseCustomColors;
    const FrameColors& fc = colors_;
    DrawVerticalGradientDIB(p, 0, q.HeaderVisible ? hh - 2 : 0, w, q.FooterVisible ? h - fh : h,
                            custom ? q.ContainerBackColor : fc.ContainerTop,
                            custom ? q.ContainerFadeColor : fc.ContainerBottom);
    if (q.FooterVisible) {
        korvi::UtilDrawBackground(p, custom ? q.FooterBackColor : fc.FooterBack,
                                  custom ? q.FooterFadeColor : fc.FooterFade, 0, h - fh, w - 1, h,
                                  q.FooterFillStyle);
        // The footer bar shrunk by 3, 2, 3 and 1.
        DrawAreaText(p, {3, h - fh + 2, w - 4, h - 1}, q.FooterText,
                     Rgb(custom ? q.FooterTextColor : fc.FooterFore), q.FooterTextFont,
                     footerAlignFlags_);
    }
    const bool pictureShown = !q.HeaderPicture.isNull() && q.HeaderPictureVisible;
    if (q.HeaderVisible) {
        const int right = custom ? w - 2 : w - 1;
        korvi::UtilDrawBackground(p, custom ? q.HeaderBackColor : fc.HeaderBack,
                                  custom ? q.HeaderFadeColor : fc.HeaderFade, 0, 0, right, hh,
                                  q.HeaderFillStyle);
        Ltrb box{3 + q.HeaderPictureSize + 3, 3, right - 3, hh - 1};
        if (q.Expandable)
            box.right -= 20;
        if (q.Closeable)
            box.right -= 20;
        if (!pictureShown)
            box.left -= 18;
        DrawAreaText(p, box, q.HeaderText, Rgb(custom ? q.HeaderTextColor : fc.HeaderFore),
                     q.HeaderTextFont, headerAlignFlags_);
    }
    p.setPen(ThinPen(Rgb(custom ? q.ContainerBorderColor : fc.Border),
                     PenStyleFor(q.ContainerBorderStyle)));
    p.setBrush(Qt::NoBrush);
    korvi::UtilDrawShapeStyle(p, 0, 0, w - 1, h - 1, r);

    // Buttons and grip: a hit area exists only while its element is drawn.
    p.setPen(ThinPen(Rgb(custom ? q.CollapseButtonColor : fc.ButtonFore)));
    chevronRegion_ = QRect();
    if (q.HeaderVisible) {
        if (pictureShown)
            DrawPicture(p, {4, RoundHalfEven((hh - q.HeaderPictureSize) / 2.0)}, q.HeaderPicture,
                        q.HeaderPictureSize);
        if (q.Expandable)
            chevronRegion_ = DrawChevron(p, w, q.Closeable, collapsed_ != 0);
    }
    gripRegion_ = QRect();
    if (q.ContainerResizable && q.FooterVisible && collapsed_ == 0)
        gripRegion_ = DrawSizeGrip(p, w, h);
    closeRegion_ = q.Closeable ? DrawCloseButton(p, w) : QRect();
    if (!q.ContainerPicture.isNull() && q.ContainerPictureVisible) {
        DrawPicture(p,
                    {4 + q.ContainerPictureBufferLeft,
                     (q.HeaderVisible ? hh : 0) + 2 + q.ContainerPictureBufferTop},
                    q.ContainerPicture, q.ContainerPictureSize);
    }
}

void xpFrame::paintEvent(QPaintEvent*)
{
    if (sizing_)
        renderSizing();
    else
        renderFrame();
    QPainter p(this);
    p.drawImage(0, 0, surface_);
}

void xpFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SetHDC();
    applyWindowRegion(sizing_);
}

} // namespace korvi
