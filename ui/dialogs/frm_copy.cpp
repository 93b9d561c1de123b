/*
 * Builds the transfer progress window and keeps it in step with the transfer. The caller sends the
 * item and file names through setFile and setSubFile, and feeds both bars through setCurrent and
 * setTotal, which share ScaleForBar so that 64-bit byte counts fit a bar's int range. Cancel only
 * disables itself and emits cancelRequested: the caller stops the transfer and, at its end, calls
 * finish, which swaps Cancel for OK and the result text. finished() and queryUnload read the
 * buttons' state, so whether the window may close follows from those two calls alone.
 */
#include "ui/dialogs/frm_copy.h"

#include "controls/elided_label.h"
#include "controls/twips.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

namespace korvi {

namespace {

// Both bars go through here, and the range is set again on every call, so a caller may change max
// between updates, for instance when a new file of another size starts.
void SetBar(QProgressBar* bar, std::uint64_t value, std::uint64_t max)
{
    const auto [v, m] = frmCopy::ScaleForBar(value, max);
    bar->setRange(0, m);
    bar->setValue(v);
}

// A hidden widget normally gives its space back. Keeping it lets the fixed-size window keep its
// width and button row when finish hides Cancel and shows OK and the result text.
void KeepPlaceWhenHidden(QWidget* w)
{
    QSizePolicy sp = w->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    w->setSizePolicy(sp);
}

} // namespace

frmCopy::frmCopy(QWidget* parent) : KorviWindow(parent)
{
    setObjectName(QStringLiteral("frmCopy"));
    setWindowTitle(QStringLiteral("Copying"));

    Frame1_ = new QGroupBox(QStringLiteral("Copy Files"), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));

    Label3_ = new QLabel(QStringLiteral("Copying:"), Frame1_);
    Label3_->setObjectName(QStringLiteral("Label3"));
    labFile_ = new ElidedLabel(QString(), Frame1_);
    labFile_->setObjectName(QStringLiteral("labFile"));
    labSubFile_ = new ElidedLabel(QString(), Frame1_);
    labSubFile_->setObjectName(QStringLiteral("labSubFile"));
    Label1_ = new QLabel(QStringLiteral("Current File"), Frame1_);
    Label1_->setObjectName(QStringLiteral("Label1"));
    pgbCurr_ = new QProgressBar(Frame1_);
    pgbCurr_->setObjectName(QStringLiteral("pgbCurr"));
    Label2_ = new QLabel(QStringLiteral("Total Progress"), Frame1_);
    Label2_->setObjectName(QStringLiteral("Label2"));
    pgbTotal_ = new QProgressBar(Frame1_);
    pgbTotal_->setObjectName(QStringLiteral("pgbTotal"));
    for (QProgressBar* bar : {pgbCurr_, pgbTotal_}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setMinimumSize(TwipsSize(5400, 255));
    }

    labFinish_ = new QLabel(QStringLiteral("Finished!"), this);
    labFinish_->setObjectName(QStringLiteral("labFinish"));
    QFont bold = labFinish_->font();
    bold.setBold(true);
    labFinish_->setFont(bold);
    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setMinimumSize(TwipsSize(1215, 375));
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setMinimumSize(TwipsSize(1215, 375));
    // Designed state: "Finished!" and OK hidden, OK disabled.
    KeepPlaceWhenHidden(labFinish_);
    KeepPlaceWhenHidden(cmdOK_);
    KeepPlaceWhenHidden(cmdCancel_);
    labFinish_->setVisible(false);
    cmdOK_->setVisible(false);
    cmdOK_->setEnabled(false);

    auto* grid = new QGridLayout(Frame1_);
    grid->setHorizontalSpacing(TwipsToPixelsX(90));
    grid->addWidget(Label3_, 0, 0);
    grid->addWidget(labFile_, 0, 1);
    grid->addWidget(labSubFile_, 1, 1);
    // Rows 2 and 5 hold no widget: their minimum heights set the gap between the names and the
    // first bar, and between the two bars. Column 1 takes all spare width, so the elided file
    // names get the room beside the caption.
    grid->setRowMinimumHeight(2, TwipsToPixelsY(90));
    grid->addWidget(Label1_, 3, 0, 1, 2);
    grid->addWidget(pgbCurr_, 4, 0, 1, 2);
    grid->setRowMinimumHeight(5, TwipsToPixelsY(90));
    grid->addWidget(Label2_, 6, 0, 1, 2);
    grid->addWidget(pgbTotal_, 7, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(labFinish_);
    bottom->addStretch(1);
    bottom->addWidget(cmdCancel_);
    bottom->addWidget(cmdOK_);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(TwipsToPixelsX(120), TwipsToPixelsY(120), TwipsToPixelsX(120),
                            TwipsToPixelsY(120));
    top->addWidget(Frame1_);
    top->addLayout(bottom);
    // The window takes the layout's size hint and cannot be resized by the user.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK_, &QPushButton::clicked, this, &frmCopy::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &frmCopy::cmdCancel_Click);
}

// Halves both numbers until max fits an int, so the ratio survives up to the bits shifted off. For
// example, value 2^32 of max 2^33 takes three halvings (2^33, 2^32 and 2^31 are all above INT_MAX)
// and returns 536870912 of 1073741824, still half. A value above max is clamped first, so the bar
// never reads more than full.
std::pair<int, int> frmCopy::ScaleForBar(std::uint64_t value, std::uint64_t max)
{
    if (max == 0)
        return {0, 1}; // an empty range: an empty bar, not Qt's busy indicator
    if (value > max)
        value = max;
    while (max > static_cast<std::uint64_t>(INT_MAX)) {
        max >>= 1;
        value >>= 1;
    }
    return {static_cast<int>(value), static_cast<int>(max)};
}

void frmCopy::setFile(const QString& text)
{
    labFile_->setText(text);
}

void frmCopy::setSubFile(const QString& text)
{
    labSubFile_->setText(text);
}

void frmCopy::setCurrent(std::uint64_t value, std::uint64_t max)
{
    SetBar(pgbCurr_, value, max);
}

void frmCopy::setTotal(std::uint64_t value, std::uint64_t max)
{
    SetBar(pgbTotal_, value, max);
}

void frmCopy::finish(const QString& text)
{
    labFinish_->setText(text);
    labFinish_->setVisible(true);
    cmdOK_->setVisible(true);
    cmdOK_->setEnabled(true);
    cmdOK_->setDefault(true);
    cmdCancel_->setVisible(false);
}

bool frmCopy::finished() const
{
    // Uses isHidden rather than isVisible: isVisible is false while the window itself is hidden,
    // whereas OK is explicitly hidden only until finish shows it.
    return !cmdOK_->isHidden();
}

bool frmCopy::queryUnload()
{
    // Refused while OK is hidden, that is until the transfer has finished, unless the
    // user cancelled it: the transfer ends by itself and reports what was not sent.
    return finished() || !cmdCancel_->isEnabled();
}

void frmCopy::cmdOK_Click()
{
    close();
}

void frmCopy::cmdCancel_Click()
{
    // Disabling the button first makes a second press impossible, and it is what lets queryUnload
    // allow closing. Stopping the transfer is left to whoever listens to cancelRequested.
    cmdCancel_->setEnabled(false);
    emit cancelRequested();
}

} // namespace korvi
