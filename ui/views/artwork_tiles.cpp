// The tile grid's sidebar and placeholder pictures.

#include "ui/views/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace korvi::artwork {

// Each row is written through scanLine, and pixels left of the row's stripe keep the transparent
// fill. For example, at y = 150: t = 150/299 ≈ 0.502, so fill = round(20 + 197·0.502) = 119 and
// stripe = round(235 − 197·0.502) = 136.
QImage TileSidebar()
{
    constexpr int kWidth = 500, kHeight = 300, kStripe = 5;
    QImage img(kWidth, kHeight, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < kHeight; ++y) {
        // The stripe steps left below the top band and right again near the bottom.
        const int stripeX = y <= 50 ? 95 : (y <= 270 ? 34 : 203);
        const double t = static_cast<double>(y) / (kHeight - 1);
        const int fill = qRound(20 + (217 - 20) * t);
        const int stripe = qRound(235 - (235 - 38) * t);
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = stripeX; x < kWidth; ++x) {
            const int g = x < stripeX + kStripe ? stripe : fill;
            // qRgb sets full alpha, so every pixel written here is opaque.
            row[x] = qRgb(g, g, g);
        }
    }
    return img;
}

QPixmap NoIcon(QSize size)
{
    // expandedTo turns a zero or negative size into at least 1 by 1, so the pixmap is never null.
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    pm.fill(QColor(44, 46, 54));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The rect is inset by the pen width so the dashed frame is not clipped at the edges. s is
    // half the shorter inner side: a 100 by 60 pixmap gives a 97 by 57 rect and s = 28.5.
    const QRectF r = QRectF(pm.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(QColor(120, 124, 136), 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    // A small landscape: the usual sign for "no picture here".
    const double s = qMin(r.width(), r.height()) * 0.5;
    const QPointF c = r.center();
    QPainterPath hills;
    hills.moveTo(c.x() - s, c.y() + s * 0.45);
    hills.lineTo(c.x() - s * 0.3, c.y() - s * 0.35);
    hills.lineTo(c.x() + s * 0.1, c.y() + s * 0.1);
    hills.lineTo(c.x() + s * 0.45, c.y() - s * 0.15);
    hills.lineTo(c.x() + s, c.y() + s * 0.45);
    hills.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 100, 112));
    p.drawPath(hills);
    p.drawEllipse(QPointF(c.x() + s * 0.55, c.y() - s * 0.55), s * 0.16, s * 0.16);
    return pm;
}

QPixmap NoBackground(QSize size)
{
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    QPainter p(&pm);
    // The gradient runs vertically, from the top row to the bottom row.
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(34, 38, 50));
    g.setColorAt(1, QColor(6, 6, 10));
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace korvi::artwork
