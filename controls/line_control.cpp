/*
 * Draws a straight line as a filled rectangle of lineWidth pixels, centred across the widget, and
 * sets its size policy so the widget stretches only along the line while the other extent stays
 * fixed at the line width.
 */
#include "controls/line_control.h"

#include <QPainter>

namespace korvi {

LineControl::LineControl(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation), color_(palette().color(QPalette::WindowText))
{
    if (orientation_ == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void LineControl::setLineColor(const QColor& color)
{
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void LineControl::setLineWidth(int pixels)
{
    // Widths below 1 become 1; updateGeometry lets layouts pick up the new size hint.
    width_ = pixels < 1 ? 1 : pixels;
    updateGeometry();
    update();
}

QSize LineControl::sizeHint() const
{
    return orientation_ == Qt::Horizontal ? QSize(40, width_) : QSize(width_, 40);
}

QSize LineControl::minimumSizeHint() const
{
    // Zero along the line lets layouts shrink it freely.
    return orientation_ == Qt::Horizontal ? QSize(0, width_) : QSize(width_, 0);
}

void LineControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Integer halving puts an odd spare pixel below: height 10 and width 3 fill rows 3 to 5.
    if (orientation_ == Qt::Horizontal)
        p.fillRect(QRect(0, (height() - width_) / 2, width(), width_), color_);
    else
        p.fillRect(QRect((width() - width_) / 2, 0, width_, height()), color_);
}

} // namespace korvi
