/*
 * Paints the program's pictures in code with QPainter: an emblem, a splash picture, a saving icon
 * and small badges for libraries. Blank gives a transparent canvas and BoldFont a bold face at a
 * pixel size; DrawConsole paints the console into any rectangle, so Emblem and SplashPicture share
 * it at different scales. Most measures are fractions of the requested size or of the target
 * rectangle, so the pictures keep their shape at any size. Each public function paints and returns
 * a new pixmap, and nothing is kept between calls.
 */
#include "ui/views/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace korvi::artwork {

namespace {

// A new QPixmap's pixels are undefined, so it is filled transparent; whatever lies outside the
// rounded shapes drawn later stays see-through.
QPixmap Blank(int w, int h)
{
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

QFont BoldFont(double pixelSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Rounded and held to at least 1 pixel, since Qt rejects a pixel size of 0 or less: a request
    // of 0.4 rounds to 0 and becomes 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(true);
    return f;
}

// The console seen from the front: body, screen, cross pad and four buttons.
void DrawConsole(QPainter& p, const QRectF& r)
{
    // Every measure follows the height, so the console keeps its proportions; the corner radius of
    // 0.42 times the height makes the ends almost round. For Emblem(100) the rectangle is 88 by 36
    // and the radius about 15.
    const double h = r.height();
    QPainterPath body;
    body.addRoundedRect(r, h * 0.42, h * 0.42);
    QLinearGradient bodyFill(r.topLeft(), r.bottomLeft());
    bodyFill.setColorAt(0, QColor(70, 74, 86));
    bodyFill.setColorAt(1, QColor(24, 26, 32));
    p.setPen(QPen(QColor(12, 12, 16), qMax(1.0, h * 0.02)));
    p.setBrush(bodyFill);
    p.drawPath(body);

    // Screen.
    const QRectF screen(r.left() + r.width() * 0.27, r.top() + h * 0.14, r.width() * 0.46,
                        h * 0.72);
    // The screen spans 27% to 73% of the width, so it sits centred between the pad and the
    // buttons, which are both 13.5% in from their ends.
    QLinearGradient screenFill(screen.topLeft(), screen.bottomRight());
    screenFill.setColorAt(0, QColor(120, 200, 255));
    screenFill.setColorAt(1, QColor(20, 70, 150));
    p.setPen(QPen(QColor(8, 8, 10), qMax(1.0, h * 0.03)));
    p.setBrush(screenFill);
    p.drawRoundedRect(screen, h * 0.04, h * 0.04);
    // A play mark on the screen.
    QPainterPath play;
    const QPointF c = screen.center();
    // The triangle's half-height is 22% of the screen height; its tip points right, at s to the
    // right of the centre.
    const double s = screen.height() * 0.22;
    play.moveTo(c.x() - s * 0.6, c.y() - s);
    play.lineTo(c.x() + s, c.y());
    play.lineTo(c.x() - s * 0.6, c.y() + s);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 210));
    p.drawPath(play);

    // Cross pad.
    const QPointF pad(r.left() + r.width() * 0.135, r.center().y());
    const double arm = h * 0.09;
    const double len = h * 0.28;
    p.setBrush(QColor(160, 165, 178));
    p.drawRoundedRect(QRectF(pad.x() - arm, pad.y() - len, arm * 2, len * 2), arm * 0.4, arm * 0.4);
    p.drawRoundedRect(QRectF(pad.x() - len, pad.y() - arm, len * 2, arm * 2), arm * 0.4, arm * 0.4);

    // Four buttons.
    const QPointF btn(r.right() - r.width() * 0.135, r.center().y());
    // The buttons sit at distance d above, right of, below and left of their centre, in the order
    // of the colours.
    const double d = h * 0.17;
    const double rad = h * 0.075;
    const QColor colors[4] = {QColor(90, 200, 140), QColor(240, 110, 110), QColor(120, 160, 250),
                              QColor(240, 140, 220)};
    const QPointF offsets[4] = {{0, -d}, {d, 0}, {0, d}, {-d, 0}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colors[i]);
        p.drawEllipse(btn + offsets[i], rad, rad);
    }
}

} // namespace

QPixmap Emblem(int size)
{
    QPixmap pm = Blank(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient back(QPointF(size * 0.5, size * 0.4), size * 0.6);
    back.setColorAt(0, QColor(64, 140, 230));
    back.setColorAt(1, QColor(14, 48, 110));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    // The console band runs from 32% to 68% of the height, centred vertically; for size 64 it is
    // 56.32 by 23.04 at (3.84, 20.48).
    DrawConsole(p, QRectF(size * 0.06, size * 0.32, size * 0.88, size * 0.36));
    return pm;
}

QPixmap SplashPicture()
{
    // Fixed size and not from Blank: the gradient fill below paints every pixel, so no
    // transparency is needed.
    const int w = 420;
    const int h = 240;
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient back(0, 0, 0, h);
    back.setColorAt(0, QColor(22, 62, 132));
    back.setColorAt(0.65, QColor(10, 30, 72));
    back.setColorAt(1, QColor(4, 12, 30));
    p.fillRect(pm.rect(), back);

    // Soft arcs in the background.
    p.setPen(QPen(QColor(255, 255, 255, 28), 18));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(w * 0.85, h * 1.15), w * 0.55, h * 0.75);
    p.setPen(QPen(QColor(255, 255, 255, 18), 10));
    p.drawEllipse(QPointF(w * 0.1, -h * 0.3), w * 0.45, h * 0.6);

    // The console takes the left part (x 24 to 214); the title and lines below start at x 232 and
    // 234, right of it.
    DrawConsole(p, QRectF(24, 64, 190, 78));

    p.setPen(Qt::white);
    p.setFont(BoldFont(46));
    p.drawText(QRectF(232, 56, 180, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvi"));
    // The same family at 13 pixels, turned back to regular weight for the small lines.
    QFont small = BoldFont(13);
    small.setBold(false);
    p.setFont(small);
    p.setPen(QColor(200, 220, 250));
    p.drawText(QRectF(234, 112, 180, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Media library manager"));
    p.drawText(QRectF(234, 132, 180, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Version 2.0"));

    p.setPen(QColor(160, 185, 225));
    p.drawText(QRectF(24, h - 34, w - 48, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.drawLine(QPointF(24, h - 40), QPointF(w - 24, h - 40));
    return pm;
}

QPixmap SavingPicture(int size)
{
    QPixmap pm = Blank(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const QRectF cyl(s * 0.14, s * 0.2, s * 0.6, s * 0.66);
    // The height of the elliptical top and bottom; the straight sides begin and end half of it
    // inside the cylinder's rectangle.
    const double eh = s * 0.16;
    QLinearGradient side(cyl.topLeft(), cyl.topRight());
    side.setColorAt(0, QColor(60, 110, 190));
    side.setColorAt(0.5, QColor(120, 170, 240));
    side.setColorAt(1, QColor(40, 80, 150));
    p.setPen(QPen(QColor(20, 40, 90), 1));
    p.setBrush(side);
    QPainterPath body;
    body.moveTo(cyl.left(), cyl.top() + eh / 2);
    body.lineTo(cyl.left(), cyl.bottom() - eh / 2);
    // arcTo takes degrees: starting at 180 and sweeping 180 draws the lower half of the bottom
    // ellipse.
    body.arcTo(QRectF(cyl.left(), cyl.bottom() - eh, cyl.width(), eh), 180, 180);
    body.lineTo(cyl.right(), cyl.top() + eh / 2);
    body.closeSubpath();
    p.drawPath(body);
    // Bands.
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree, hence the factor 16; these half ellipses mark bands at
    // 36% and 66% of the height.
    for (double y : {cyl.top() + cyl.height() * 0.36, cyl.top() + cyl.height() * 0.66})
        p.drawArc(QRectF(cyl.left(), y - eh / 2, cyl.width(), eh), 180 * 16, 180 * 16);
    p.setBrush(QColor(170, 205, 250));
    // Drawn last, so the full top ellipse covers the body's upper edge.
    p.drawEllipse(QRectF(cyl.left(), cyl.top(), cyl.width(), eh));

    // Arrow going in.
    QPainterPath arrow;
    // The arrow is centred at 78% of the width, so its head (61% to 95%) overlaps the cylinder's
    // right side at 74%, pointing down into it.
    const double ax = s * 0.78;
    arrow.moveTo(ax - s * 0.07, s * 0.04);
    arrow.lineTo(ax + s * 0.07, s * 0.04);
    arrow.lineTo(ax + s * 0.07, s * 0.3);
    arrow.lineTo(ax + s * 0.17, s * 0.3);
    arrow.lineTo(ax, s * 0.5);
    arrow.lineTo(ax - s * 0.17, s * 0.3);
    arrow.lineTo(ax - s * 0.07, s * 0.3);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(20, 90, 30), 1));
    p.setBrush(QColor(70, 190, 90));
    p.drawPath(arrow);
    return pm;
}

QPixmap LibraryLogo(Logo logo, int size)
{
    QPixmap pm = Blank(size, size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double s = size;
    // Inset by half a pixel, so the 1-pixel border falls on pixel centres and is not clipped at
    // the edges.
    const QRectF r(0.5, 0.5, s - 1, s - 1);

    auto badge = [&](const QColor& top, const QColor& bottom) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        // The border is a darker shade of the gradient's bottom colour, so each badge's outline
        // matches its fill.
        p.setPen(QPen(bottom.darker(140), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, s * 0.2, s * 0.2);
    };

    switch (logo) {
    case Logo::Qt:
        badge(QColor(90, 200, 110), QColor(30, 140, 60));
        p.setPen(Qt::white);
        p.setFont(BoldFont(s * 0.48));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("Qt"));
        break;
    case Logo::Pugixml:
        badge(QColor(250, 170, 80), QColor(200, 100, 20));
        p.setPen(Qt::white);
        p.setFont(BoldFont(s * 0.36));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("</>"));
        break;
    case Logo::FreeImage: {
        badge(QColor(120, 190, 250), QColor(40, 100, 190));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 230, 90));
        p.drawEllipse(QPointF(s * 0.68, s * 0.32), s * 0.1, s * 0.1);
        QPainterPath hills;
        hills.moveTo(s * 0.12, s * 0.8);
        hills.lineTo(s * 0.38, s * 0.42);
        hills.lineTo(s * 0.55, s * 0.64);
        hills.lineTo(s * 0.66, s * 0.52);
        hills.lineTo(s * 0.88, s * 0.8);
        hills.closeSubpath();
        p.setBrush(QColor(40, 120, 60));
        p.drawPath(hills);
        break;
    }
    case Logo::Libarchive: {
        badge(QColor(200, 160, 110), QColor(130, 90, 50));
        const QRectF box(s * 0.2, s * 0.3, s * 0.6, s * 0.5);
        p.setPen(QPen(QColor(90, 60, 30), 1));
        p.setBrush(QColor(240, 215, 170));
        p.drawRect(box);
        p.drawRect(QRectF(s * 0.16, s * 0.2, s * 0.68, s * 0.12));
        // Zipper down the middle.
        p.setPen(QPen(QColor(90, 60, 30), qMax(1.0, s * 0.03)));
        // Teeth every 7% of the size down the box; for size 32 the box runs from 9.6 to 25.6 and
        // the loop draws seven, from y 10.88 to 24.32.
        for (double y = box.top() + s * 0.04; y < box.bottom() - s * 0.02; y += s * 0.07) {
            p.drawLine(QPointF(s * 0.46, y), QPointF(s * 0.54, y));
        }
        break;
    }
    }
    return pm;
}

} // namespace korvi::artwork
