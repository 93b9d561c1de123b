/*
 * Builds the log window, keeps it against the right screen edge, sizes its list with the window,
 * and mirrors run-log lines into the list. Form_Load places the window and then sizes the list.
 * showEvent repeats the placement once, because the frame width is only known after the first
 * show. follow registers a listener on the run log and holds its token in following_. The listener
 * sends each line to the list through a guarded pointer.
 */
#include "ui/dialogs/frm_log.h"

#include "controls/twips.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace korvi {

frmLog::frmLog(QWidget* parent) : KorviWindow(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Log"));
    setCenterOnFirstShow(false);

    lstLog_ = new QListWidget(this);
    lstLog_->setObjectName(QStringLiteral("lstLog"));
    cmdClear_ = new QPushButton(QStringLiteral("Clear"), this);
    cmdClear_->setObjectName(QStringLiteral("cmdClear"));
    cmdClear_->setGeometry(TwipsRect(kListLeft, kClearTop, 1215, 375, this));

    resize(TwipsSize(kDesignWidth, kDesignHeight, this));
    setMinimumSize(TwipsSize(1800, kClearTop + 375 + 120, this));
    connect(cmdClear_, &QPushButton::clicked, this, &frmLog::cmdClear_Click);
    Form_Load();
}

void frmLog::Form_Load()
{
    // The left edge at the screen width less the window width; the top as designed.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    // On a 1920-pixel screen with a 330-pixel frame, the left edge goes to 1920 - 330 = 1590.
    move(screenWidth - frameGeometry().width(), TwipsToPixelsY(kDesignTop, this));
    Form_Resize();
}

void frmLog::Form_Resize()
{
    const double outerTwips = PixelsToTwipsX(frameGeometry().width(), this);
    // At 15 twips a pixel, a 330-pixel frame is 4950 twips; less 315 that is 4635 twips, or 309
    // pixels. qMax keeps a very narrow window from giving a negative width.
    const int width = qMax(0, TwipsToPixelsX(outerTwips - kListWidthLess, this));
    lstLog_->setGeometry(TwipsToPixelsX(kListLeft, this), TwipsToPixelsY(kListTop, this), width,
                         TwipsToPixelsY(kListHeight, this));
}

void frmLog::resizeEvent(QResizeEvent* event)
{
    KorviWindow::resizeEvent(event);
    Form_Resize();
}

void frmLog::showEvent(QShowEvent* event)
{
    KorviWindow::showEvent(event);
    if (!placed_) {
        // Once shown the window frame is known: stand against the right edge again.
        placed_ = true;
        Form_Load();
    }
}

void frmLog::follow(RunLog& log)
{
    // The QPointer lets a line that arrives after the list is destroyed be dropped, both here and
    // again in the queued call.
    following_ = log.listen([list = QPointer<QListWidget>(lstLog_)](const std::string& line) {
        if (!list)
            return;
        const QString text = QString::fromStdString(line);
        // Added at once on the window's thread; queued from any other.
        QMetaObject::invokeMethod(
            list,
            [list, text] {
                if (list)
                    list->addItem(text);
            },
            Qt::AutoConnection);
    });
}

void frmLog::cmdClear_Click()
{
    lstLog_->clear();
}

} // namespace korvi
