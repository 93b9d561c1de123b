#include "ui/dialogs/qt_host.h"

#include "controls/qt_text.h"
#include "ui/dialogs/frm_end.h"
#include "ui/dialogs/frm_error.h"
#include "ui/dialogs/frm_inv_files.h"
#include "ui/dialogs/frm_splash.h"

namespace korvi {

namespace {

void ShowNow(QWidget* w)
{
    w->show();
    w->raise();
    w->repaint(); // visible at once, before control returns to the event loop
}

} // namespace

QtHost::QtHost() : QtHostBase(windows_), addProgress_(windows_), transferProgress_(windows_) {}

QtHost::~QtHost() = default;

void QtHost::showErrorWindow(const std::string& heading, const std::vector<std::string>& items)
{
    frmError& w = windows_.newError();
    w.setHeading(Q(heading));
    for (const std::string& item : items)
        w.addItem(Q(item));
    w.show(); // centred on its first show
    // Several reasons at once: each further window a step lower and to the right, so
    // that all of them can be seen.
    const auto open = windows_.errorWindows().size();
    if (open > 1) {
        const int step = 24 * static_cast<int>((open - 1) % 8);
        w.move(w.pos() + QPoint(step, step));
    }
}

void QtHost::showInvalidFiles(const std::vector<std::string>& names)
{
    frmInvFiles& w = windows_.invFiles();
    for (const std::string& name : names)
        w.addItem(Q(name));
    w.show();
    w.raise();
}

void QtHost::showSplash()
{
    ShowNow(&windows_.splash());
}

void QtHost::closeSplash()
{
    if (QPointer<frmSplash> w = windows_.splashIfLoaded())
        w->close();
}

void QtHost::showSaving()
{
    ShowNow(&windows_.end());
}

} // namespace korvi
