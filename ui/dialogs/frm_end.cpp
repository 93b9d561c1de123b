/*
 * Builds the shut-down saving window. It is a frameless dialog, so a raised panel frame stands in
 * for the missing title bar. Inside the frame a saving picture sits beside an enlarged bold
 * "Saving DB..." label. The outer layout's fixed-size constraint makes the window exactly as big
 * as its contents, so the user cannot resize it.
 */
#include "ui/dialogs/frm_end.h"

#include "controls/twips.h"
#include "ui/views/artwork.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace korvi {

frmEnd::frmEnd(QWidget* parent) : KorviWindow(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmEnd"));
    setWindowTitle(QString()); // no caption is shown

    // Without a title bar the window draws its own border.
    auto* border = new QFrame(this);
    border->setObjectName(QStringLiteral("fraBorder"));
    border->setFrameShape(QFrame::Panel);
    border->setFrameShadow(QFrame::Raised);
    border->setLineWidth(2);

    Picture1_ = new QLabel(border);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setPixmap(artwork::SavingPicture(48));
    // 720 twips square is half an inch, which holds the 48-pixel picture centred.
    Picture1_->setFixedSize(TwipsSize(720, 720));
    Picture1_->setAlignment(Qt::AlignCenter);

    lblEnd_ = new QLabel(QStringLiteral("Saving DB..."), border);
    lblEnd_->setObjectName(QStringLiteral("lblEnd"));
    QFont f = lblEnd_->font();
    // One and a half times the inherited point size: an 8 pt font becomes 12 pt.
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    lblEnd_->setFont(f);
    lblEnd_->setMinimumWidth(TwipsToPixelsX(2400));

    auto* row = new QHBoxLayout(border);
    row->setContentsMargins(TwipsToPixelsX(240), TwipsToPixelsY(180), TwipsToPixelsX(360),
                            TwipsToPixelsY(180));
    row->setSpacing(TwipsToPixelsX(240));
    row->addWidget(Picture1_);
    row->addWidget(lblEnd_, 1);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(border);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace korvi
