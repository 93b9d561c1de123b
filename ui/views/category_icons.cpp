/*
 * Draws the category tree pictures with QPainter instead of loading them. Each picture key maps to
 * a function that paints on a 16 by 16 grid. Render turns that function into one icon holding a
 * 16-pixel and a 32-pixel pixmap. CategoryIcon looks the key up and keeps each icon it makes in a
 * function-local cache, so each key is drawn once.
 */
#include "ui/views/category_icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace korvi {

namespace {

using Draw = std::function<void(QPainter&)>;

// Drawn on a 16 by 16 grid.
void Database(QPainter& p)
{
    // The body and the bottom ellipse share one brush. The lighter top ellipse is drawn last, so
    // it covers the body's upper edge.
    p.setBrush(QColor(90, 130, 200));
    p.drawRect(QRectF(3, 4, 10, 9));
    p.drawEllipse(QRectF(3, 11, 10, 4));
    p.setBrush(QColor(150, 185, 235));
    p.drawEllipse(QRectF(3, 2, 10, 4));
}

void Photo(QPainter& p)
{
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(1.5, 3.5, 13, 10));
    p.setBrush(QColor(80, 160, 90));
    QPainterPath hill;
    hill.moveTo(2, 13);
    hill.lineTo(6, 8);
    hill.lineTo(9, 11);
    hill.lineTo(11, 9);
    hill.lineTo(14, 13);
    hill.closeSubpath();
    p.drawPath(hill);
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QRectF(10, 5, 3, 3));
}

void Music(QPainter& p)
{
    p.setBrush(QColor(60, 60, 140));
    p.drawEllipse(QRectF(2, 10, 5, 4));
    p.drawEllipse(QRectF(9, 9, 5, 4));
    p.drawRect(QRectF(6, 3, 1.5, 9));
    p.drawRect(QRectF(13, 2, 1.5, 9));
    p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14.5, 1), QPointF(14.5, 4), QPointF(6, 6)}));
}

// Sprocket holes run along the top and bottom edges, every 3 units while x < r.right() − 1. For
// Video's rect (left 1.5, width 13) that limit is 13.5, so holes sit at x = 2.5, 5.5, 8.5 and
// 11.5: four per edge.
void Film(QPainter& p, QRectF r)
{
    p.setBrush(QColor(50, 50, 50));
    p.drawRect(r);
    p.setBrush(QColor(230, 230, 230));
    for (qreal x = r.left() + 1; x < r.right() - 1; x += 3) {
        p.drawRect(QRectF(x, r.top() + 0.8, 1.4, 1.2));
        p.drawRect(QRectF(x, r.bottom() - 2, 1.4, 1.2));
    }
    // The picture area is inset 2 units at each side and 3 at the top and bottom, so the rows of
    // holes stay visible.
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(QRectF(r.left() + 2, r.top() + 3, r.width() - 4, r.height() - 6));
}

void Video(QPainter& p)
{
    Film(p, QRectF(1.5, 3, 13, 10));
}

void VideoSeries(QPainter& p)
{
    // The back strip is drawn first, so the front strip overlaps it.
    Film(p, QRectF(4, 1.5, 11, 8));
    Film(p, QRectF(1, 6.5, 11, 8));
}

void Game(QPainter& p)
{
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(1, 5, 14, 7), 3, 3);
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(3, 8, 4, 1));
    p.drawRect(QRectF(4.5, 6.5, 1, 4));
    p.setBrush(QColor(220, 70, 70));
    p.drawEllipse(QRectF(10, 6.5, 2, 2));
    p.setBrush(QColor(70, 180, 90));
    p.drawEllipse(QRectF(12, 8.5, 2, 2));
}

void Magazine(QPainter& p)
{
    p.setBrush(QColor(245, 245, 235));
    p.drawRect(QRectF(3.5, 1.5, 10, 13));
    p.setBrush(QColor(200, 60, 60));
    p.drawRect(QRectF(3.5, 1.5, 10, 3));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (qreal y = 7; y < 14; y += 2)
        p.drawLine(QPointF(5, y), QPointF(12, y));
}

void PhotoAlbum(QPainter& p)
{
    p.setBrush(QColor(150, 90, 50));
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(5, 4, 6, 5));
    p.setBrush(QColor(80, 160, 90));
    p.drawRect(QRectF(5, 7, 6, 2));
}

void Playlist(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    for (qreal y = 3; y < 12; y += 3)
        p.drawLine(QPointF(1.5, y), QPointF(9, y));
    // The pen is cleared so the note head and stem are drawn without an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 140));
    p.drawEllipse(QRectF(9, 11, 4, 3.4));
    p.drawRect(QRectF(12, 4, 1.3, 8.5));
}

void Handheld(QPainter& p)
{
    p.setBrush(QColor(40, 40, 45));
    p.drawRoundedRect(QRectF(0.5, 4, 15, 8), 3.5, 3.5);
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(QRectF(4.5, 5.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(QRectF(1.6, 7.2, 1.8, 1.8));
    p.drawEllipse(QRectF(12.6, 7.2, 1.8, 1.8));
}

QIcon Render(const Draw& draw)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling by size/16 lets every drawing use its 16-unit grid at both sizes: a factor of 1
        // at 16 pixels and 2 at 32.
        p.scale(size / 16.0, size / 16.0);
        // Each size gets a fresh painter, so a pen or brush that a drawing changes does not carry
        // over into the next size.
        p.setPen(QPen(QColor(30, 30, 30, 160), 0.6));
        draw(p);
        // The painter is ended before addPixmap, so the pixmap is finished when the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

QIcon CategoryIcon(const QString& pictureKey)
{
    static const QHash<QString, Draw> drawings = {
        {QStringLiteral("master"), Database},
        {QStringLiteral("photo"), Photo},
        {QStringLiteral("music"), Music},
        {QStringLiteral("video"), Video},
        {QStringLiteral("game"), Game},
        {QStringLiteral("magazine"), Magazine},
        {QStringLiteral("photoalbum"), PhotoAlbum},
        {QStringLiteral("playlist"), Playlist},
        {QStringLiteral("vidseries"), VideoSeries},
        {QStringLiteral("psp"), Handheld},
    };
    // Unknown keys are cached too, as empty icons, so later lookups of them return early as well.
    static QHash<QString, QIcon> made;
    auto it = made.find(pictureKey);
    if (it != made.end())
        return it.value();
    auto d = drawings.find(pictureKey);
    QIcon icon = d == drawings.end() ? QIcon() : Render(d.value());
    made.insert(pictureKey, icon);
    return icon;
}

} // namespace korvi
