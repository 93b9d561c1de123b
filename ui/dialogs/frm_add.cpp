/*
 * Builds the progress window shown while files are added: the path label, a hidden cancel flag and
 * Cancel. The path label shows its design text until setPath replaces it, and the running
 * operation reads the flag through exitTicked or exitTickedChanged.
 */
#include "ui/dialogs/frm_add.h"

#include "controls/elided_label.h"
#include "controls/twips.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvi {

frmAdd::frmAdd(QWidget* parent) : KorviWindow(parent)
{
    setObjectName(QStringLiteral("frmAdd"));
    setWindowTitle(QStringLiteral("Adding to DB"));

    Label2_ = new QLabel(QStringLiteral("Adding:-"), this);
    Label2_->setObjectName(QStringLiteral("Label2"));
    labPath_ = new ElidedLabel(QStringLiteral("Label1"), this);
    labPath_->setObjectName(QStringLiteral("labPath"));
    // Sets a minimum width for the path label; with the fixed-size layout, the window is always at
    // least this wide.
    labPath_->setMinimumWidth(TwipsToPixelsX(5400));

    // The cancel flag: part of the window's design, not shown to the user (its design
    // caption is "Check1"); Cancel ticks it.
    chkExit_ = new QCheckBox(QStringLiteral("Check1"), this);
    chkExit_->setObjectName(QStringLiteral("chkExit"));
    chkExit_->setVisible(false);

    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setMinimumSize(TwipsSize(1215, 375));
    // Not auto-default, so giving Cancel the focus does not make Enter press it.
    cmdCancel_->setAutoDefault(false);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(TwipsToPixelsX(180), TwipsToPixelsY(150), TwipsToPixelsX(180),
                            TwipsToPixelsY(150));
    top->addWidget(Label2_);
    top->addWidget(labPath_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkExit_);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel_);
    top->addSpacing(TwipsToPixelsY(60));
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdCancel_, &QPushButton::clicked, this, &frmAdd::cmdCancel_Click);
    // Emitted on every change of the box, unticking included, not only when Cancel ticks it.
    connect(chkExit_, &QCheckBox::toggled, this, &frmAdd::exitTickedChanged);
}

void frmAdd::setPath(const QString& path)
{
    labPath_->setText(path);
}

bool frmAdd::exitTicked() const
{
    return chkExit_->isChecked();
}

void frmAdd::cmdCancel_Click()
{
    // Only sets the flag; the window stays open until its owner closes it.
    chkExit_->setChecked(true);
}

} // namespace korvi
