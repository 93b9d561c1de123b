#pragma once
// A label that shows its whole text when it fits and elides it (in the middle by
// default, so a path keeps its start and its file name) when it does not. text() stays
// the whole text, and the label never widens its window.

#include <QLabel>

namespace korvi {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    Qt::TextElideMode elideMode() const { return mode_; }
    void setElideMode(Qt::TextElideMode mode);

    // The text as it is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_ = Qt::ElideMiddle;
};

} // namespace korvi
