#include "ui/dialogs/progress_sinks.h"

#include "controls/qt_text.h"
#include "ui/dialogs/frm_add.h"
#include "ui/dialogs/frm_copy.h"
#include "ui/dialogs/window_registry.h"

namespace korvi {

namespace {

constexpr qint64 kRepaintEveryMs = 50;

// Repaints a visible window now when the last repaint is at least 50 ms old (or when
// forced): drivers that do not yield still show their progress.
void Repaint(QWidget* w, QElapsedTimer& timer, bool force)
{
    if (!w || !w->isVisible())
        return;
    if (force || !timer.isValid() || timer.elapsed() >= kRepaintEveryMs) {
        w->repaint();
        timer.restart();
    }
}

} // namespace

QtAddProgress::QtAddProgress(WindowRegistry& windows) : windows_(windows) {}

QtAddProgress::~QtAddProgress()
{
    QObject::disconnect(connection_);
}

frmAdd& QtAddProgress::window()
{
    frmAdd& w = windows_.add();
    if (wired_ != &w) {
        QObject::disconnect(connection_);
        wired_ = &w;
        connection_ = QObject::connect(&w, &frmAdd::exitTickedChanged, &w, [this](bool ticked) {
            if (!ticked || cancelled_)
                return;
            cancelled_ = true;
            if (onCancel_)
                onCancel_();
        });
    }
    return w;
}

void QtAddProgress::show()
{
    cancelled_ = false; // a new operation starts
    onCancel_ = nullptr;
    frmAdd& w = window();
    w.show();
    w.raise();
    Repaint(&w, repaintTimer_, true);
}

void QtAddProgress::setPath(const std::string& path)
{
    frmAdd& w = window();
    w.setPath(Q(path));
    Repaint(&w, repaintTimer_, false);
}

void QtAddProgress::close()
{
    if (QPointer<frmAdd> w = windows_.addIfLoaded())
        w->close();
}

QtTransferProgress::QtTransferProgress(WindowRegistry& windows) : windows_(windows) {}

void QtTransferProgress::start()
{
    windows_.destroyCopy();
    onCancel_ = nullptr;
    frmCopy& w = windows_.copy();
    QObject::connect(&w, &frmCopy::cancelRequested, &w, [this] {
        if (onCancel_)
            onCancel_();
    });
    w.show();
    w.raise();
    repaintSoon(true);
}

void QtTransferProgress::onCancel(std::function<void()> handler)
{
    onCancel_ = std::move(handler);
}

// The window is made by start() and lives until the transfer ends, unless the user
// closed it after Cancel: then nothing of that transfer brings it back.
void QtTransferProgress::setFile(const std::string& text)
{
    if (QPointer<frmCopy> w = windows_.copyIfLoaded())
        w->setFile(Q(text));
    repaintSoon(false);
}

void QtTransferProgress::setSubFile(const std::string& text)
{
    if (QPointer<frmCopy> w = windows_.copyIfLoaded())
        w->setSubFile(Q(text));
    repaintSoon(false);
}

void QtTransferProgress::setCurrent(std::uint64_t value, std::uint64_t max)
{
    if (QPointer<frmCopy> w = windows_.copyIfLoaded())
        w->setCurrent(value, max);
}

void QtTransferProgress::setTotal(std::uint64_t value, std::uint64_t max)
{
    if (QPointer<frmCopy> w = windows_.copyIfLoaded())
        w->setTotal(value, max);
}

void QtTransferProgress::finish(const std::string& text)
{
    if (QPointer<frmCopy> w = windows_.copyIfLoaded())
        w->finish(Q(text));
    repaintSoon(true);
}

void QtTransferProgress::repaintSoon(bool force)
{
    Repaint(windows_.copyIfLoaded().data(), repaintTimer_, force);
}

} // namespace korvi
