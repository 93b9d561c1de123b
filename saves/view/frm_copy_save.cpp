/*
 * Shows a save copy's progress in a dialog-style window: start() fills in the save's title and
 * detail, resets the bar and centres the window over its owner when it first appears; setRange and
 * setValue drive one bar with 64-bit counts, clamped to the int range QProgressBar takes; done()
 * hides it. While a copy is under way, closing the window is refused and turned into
 * cancelRequested, which leaves stopping the copy to whoever listens.
 */
#include "saves/view/frm_copy_save.h"

#include "controls/elided_label.h"
#include "controls/twips.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <climits>

namespace korvi {

namespace {

QFont LargeFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPointSizeF(13.5);
    return f;
}

template <class T> T* Named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

frmCopySave::frmCopySave(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("frmCopySave"));
    setWindowTitle(QStringLiteral("Copy Save"));

    Frame1_ = Named(new QGroupBox(QStringLiteral("Copy Save"), this), "Frame1");
    Label3_ = Named(new QLabel(QStringLiteral("Copying:"), Frame1_), "Label3");
    Label3_->setFont(LargeFont(Label3_));
    labFile_ = Named(new ElidedLabel(QString(), Frame1_), "labFile");
    labFile_->setElideMode(Qt::ElideRight);
    labFile_->setFont(LargeFont(labFile_));
    labSubFile_ = Named(new QLabel(Frame1_), "labSubFile");
    labSubFile_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labSubFile_->setMinimumHeight(TwipsToPixelsY(855, this));
    labSubFile_->setWordWrap(true);
    Label2_ = Named(new QLabel(QStringLiteral("Total Progress"), Frame1_), "Label2");
    pgbCurr_ = Named(new QProgressBar(Frame1_), "pgbCurr");
    // A range of 0 to 1 at value 0 shows an empty bar until setRange sets the real maximum.
    pgbCurr_->setRange(0, 1);
    pgbCurr_->setValue(0);
    pgbCurr_->setTextVisible(false);
    pgbCurr_->setMinimumSize(TwipsSize(5895, 255, this));

    auto* grid = new QGridLayout(Frame1_);
    grid->setHorizontalSpacing(TwipsToPixelsX(90, this));
    grid->addWidget(Label3_, 0, 0, Qt::AlignTop);
    grid->addWidget(labFile_, 0, 1);
    grid->addWidget(labSubFile_, 1, 1);
    grid->addWidget(Label2_, 2, 0);
    grid->addWidget(pgbCurr_, 2, 1);
    grid->setColumnStretch(1, 1);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(TwipsToPixelsX(120, this), TwipsToPixelsY(120, this),
                            TwipsToPixelsX(120, this), TwipsToPixelsY(120, this));
    top->addWidget(Frame1_);
    setMinimumWidth(TwipsToPixelsX(7575, this));
}

void frmCopySave::start(const QString& title, const QString& detail)
{
    copying_ = true;
    // With maximum_ at 0, a setValue that comes before setRange is clamped to 0.
    maximum_ = 0;
    pgbCurr_->setRange(0, 1);
    pgbCurr_->setValue(0);
    labFile_->setText(title);
    labSubFile_->setText(detail);
    labSubFile_->setVisible(true);
    // Placed only when not already shown, so a window the user moved stays where it is on a later
    // start.
    if (!isVisible()) {
        // Over the middle of the window it was started from, not at the screen's corner.
        adjustSize();
        if (QWidget* owner = parentWidget())
            move(owner->window()->frameGeometry().center() - rect().center());
    }
    show();
    raise();
}

void frmCopySave::setRange(std::uint64_t maximum)
{
    maximum_ = maximum;
    // Counts above INT_MAX are clamped so the int cast cannot overflow: a maximum of 5,000,000,000
    // becomes a range of 0 to INT_MAX.
    pgbCurr_->setRange(0, static_cast<int>(std::min<std::uint64_t>(maximum, INT_MAX)));
    pgbCurr_->setValue(0);
}

void frmCopySave::setValue(std::uint64_t value)
{
    // Clamped to maximum_ as well: with a maximum of 10, a value of 12 shows as 10, a full bar.
    pgbCurr_->setValue(static_cast<int>(std::min({value, maximum_, std::uint64_t{INT_MAX}})));
}

void frmCopySave::done()
{
    copying_ = false;
    hide();
}

void frmCopySave::closeEvent(QCloseEvent* event)
{
    // copying_ is set by start() and cleared by done(), so only a close during a copy is refused;
    // afterwards the window closes normally.
    if (copying_) {
        event->ignore();
        emit cancelRequested();
    } else
        QWidget::closeEvent(event);
}

} // namespace korvi
