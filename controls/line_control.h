#pragma once
// A straight line of one colour, as a Windows form's line control draws it: the separator
// lines of the about box and the main window. Horizontal lines fill their widget's width,
// vertical ones its height, centred across the other direction.

#include <QColor>
#include <QWidget>

namespace korvi {

class LineControl : public QWidget {
    Q_OBJECT
public:
    explicit LineControl(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    QColor lineColor() const { return color_; }
    void setLineColor(const QColor& color);
    int lineWidth() const { return width_; }
    void setLineWidth(int pixels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    QColor color_;
    int width_ = 1;
};

} // namespace korvi
