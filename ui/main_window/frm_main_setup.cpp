// frmMain: the commands that open the set-up windows (watch folders, device set-up,
// options). Each window exists once; a command shows the one already open.

#include "ui/main_window/frm_main.h"

#include "ui/dialogs/frm_new_psp.h"
#include "ui/dialogs/frm_options.h"
#include "ui/dialogs/frm_watch_folders.h"
#include "ui/dialogs/qt_host.h"
#include "ui/host/once_window.h"

namespace korvi {

namespace {

void Present(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

void frmMain::mnuWatchFolders_Click()
{
    frmWatchFolders* f =
        OnceWindow<frmWatchFolders>(host_.windows(), [this] { return new frmWatchFolders(app_); });
    // A new delay counts from now.
    connect(f, &frmWatchFolders::saved, this, &frmMain::UpdateBackTickTarget, Qt::UniqueConnection);
    Present(f);
}

void frmMain::mnuSetupPSP_Click()
{
    frmNewPSP* f = OnceWindow<frmNewPSP>(host_.windows(), [this] { return new frmNewPSP(app_); });
    connect(f, &frmNewPSP::stickConnected, this, &frmMain::ShowStickSetUp, Qt::UniqueConnection);
    Present(f);
}

void frmMain::mnuOptions_Click()
{
    Present(OnceWindow<frmOptions>(host_.windows(), [this] { return new frmOptions(app_); }));
}

} // namespace korvi
