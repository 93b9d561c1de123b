/*
 * Paints the label's text elided to its current content width in the chosen mode, while text()
 * keeps the whole string; the size hints and Ignored width policy let layouts shrink it freely.
 */
#include "controls/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace korvi {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Ignored width: layouts neither grow nor keep the label for its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    mode_ = mode;
    update();
}

QString ElidedLabel::shownText() const
{
    // Recomputed at every paint, so resizing changes only what is shown.
    return fontMetrics().elidedText(text(), mode_, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // About twenty average characters, whatever the text's length.
    return {fm.averageCharWidth() * 20, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), alignment(), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

} // namespace korvi
