/*
 * Shows the progress of a deletion. setFile names the path being removed, and setDone moves the
 * bar and the count, using the same int scaling as the copy window.
 */
#include "ui/dialogs/frm_delete.h"

#include "controls/twips.h"
#include "ui/dialogs/frm_copy.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace korvi {

frmDelete::frmDelete(QWidget* parent) : KorviWindow(parent)
{
    setObjectName(QStringLiteral("frmDelete"));
    setWindowTitle(QStringLiteral("Deleting Files"));

    Label1_ = new QLabel(QStringLiteral("Deleting:-"), this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    labPath_ = new ElidedLabel(QString(), this);
    labPath_->setObjectName(QStringLiteral("labPath"));
    labPath_->setMinimumWidth(TwipsToPixelsX(5400));
    pgbTotal_ = new QProgressBar(this);
    pgbTotal_->setObjectName(QStringLiteral("pgbTotal"));
    pgbTotal_->setTextVisible(false);
    // A 0..0 range makes Qt draw a busy indicator until the first setDone call. After that,
    // ScaleForBar's {0, 1} for a zero total gives an empty bar instead.
    pgbTotal_->setRange(0, 0);
    labCount_ = new QLabel(this);
    labCount_->setObjectName(QStringLiteral("labCount"));

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(TwipsToPixelsX(180), TwipsToPixelsY(150), TwipsToPixelsX(180),
                            TwipsToPixelsY(150));
    top->addWidget(Label1_);
    top->addWidget(labPath_);
    top->addSpacing(TwipsToPixelsY(60));
    top->addWidget(pgbTotal_);
    top->addWidget(labCount_);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void frmDelete::setFile(const QString& path)
{
    labPath_->setText(path);
}

void frmDelete::setDone(std::uint64_t done, std::uint64_t total)
{
    // A done count beyond total is clamped in the bar, while the label shows both numbers as
    // given; for example, 3 and 10 read "3 of 10".
    const auto [value, max] = frmCopy::ScaleForBar(done, total);
    pgbTotal_->setRange(0, max);
    pgbTotal_->setValue(value);
    // Nothing counted yet while the job waits for its turn.
    labCount_->setText(total ? QStringLiteral("%1 of %2").arg(done).arg(total) : QString());
}

} // namespace korvi
