/*
 * Builds the shared report layout when constructed: a word-wrapped heading, a list that takes all
 * extra height, and OK at the right beneath it. addItem appends lines to the list, and items()
 * reads them back in list order. OK does nothing but call close().
 */
#include "ui/dialogs/report_window.h"

#include "controls/twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvi {

ReportWindow::ReportWindow(const QString& windowName, const QString& caption,
                           const QString& headingName, const QString& headingText, QWidget* parent)
    : KorviWindow(parent)
{
    setObjectName(windowName);
    setWindowTitle(caption);

    heading_ = new QLabel(headingText, this);
    heading_->setObjectName(headingName);
    heading_->setWordWrap(true);
    // Plain text, so a heading that contains markup-like characters is shown exactly as written.
    heading_->setTextFormat(Qt::PlainText);

    lstItems_ = new QListWidget(this);
    lstItems_->setObjectName(QStringLiteral("lstItems"));
    lstItems_->setMinimumSize(TwipsSize(6600, 2775));

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setMinimumSize(TwipsSize(1215, 375));
    cmdOK_->setDefault(true);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(TwipsToPixelsX(120), TwipsToPixelsY(120), TwipsToPixelsX(120),
                            TwipsToPixelsY(120));
    top->addWidget(heading_);
    // Stretch 1 gives the list all extra height when the window grows, while the heading and the
    // button row keep their size.
    top->addWidget(lstItems_, 1);
    auto* buttons = new QHBoxLayout;
    // The stretch before the button pushes OK to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    top->addLayout(buttons);

    connect(cmdOK_, &QPushButton::clicked, this, &ReportWindow::cmdOK_Click);
}

void ReportWindow::addItem(const QString& line)
{
    lstItems_->addItem(line);
}

QStringList ReportWindow::items() const
{
    QStringList out;
    for (int i = 0; i < lstItems_->count(); ++i)
        out << lstItems_->item(i)->text();
    return out;
}

void ReportWindow::cmdOK_Click()
{
    close();
}

} // namespace korvi
