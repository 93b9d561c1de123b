/*
 * Each once-only window lives in its own QPointer member. getOrCreate builds the window only when
 * that pointer is empty, so a window that has been destroyed is built afresh on the next touch.
 * The IfLoaded getters only read through live() and never create. newError and newDelete build a
 * new window on every call and register it with remember.
 */
#include "ui/dialogs/window_registry.h"

#include "ui/dialogs/frm_about.h"
#include "ui/dialogs/frm_add.h"
#include "ui/dialogs/frm_copy.h"
#include "ui/dialogs/frm_delete.h"
#include "ui/dialogs/frm_end.h"
#include "ui/dialogs/frm_error.h"
#include "ui/dialogs/frm_inv_files.h"
#include "ui/dialogs/frm_log.h"
#include "ui/dialogs/frm_splash.h"

namespace korvi {

WindowRegistry::WindowRegistry() = default;

// Here, where the windows' types are complete.
WindowRegistry::~WindowRegistry() = default;

frmAdd& WindowRegistry::add()
{
    return getOrCreate(add_, true);
}
frmCopy& WindowRegistry::copy()
{
    return getOrCreate(copy_, true);
}
frmEnd& WindowRegistry::end()
{
    return getOrCreate(end_, true);
}
frmInvFiles& WindowRegistry::invFiles()
{
    return getOrCreate(invFiles_, false);
}
frmLog& WindowRegistry::log()
{
    return getOrCreate(log_, false);
}
frmAbout& WindowRegistry::about()
{
    return getOrCreate(about_, true);
}
frmSplash& WindowRegistry::splash()
{
    return getOrCreate(splash_, false);
}

frmError& WindowRegistry::newError()
{
    // No earlier error window is reused, so several can be open at once; QtHost::showErrorWindow
    // counts them to offset each new one.
    auto* w = new frmError();
    remember(w, true);
    return *w;
}

frmDelete& WindowRegistry::newDelete()
{
    auto* w = new frmDelete();
    // Styled here by hand because newDelete does not go through getOrCreate; it takes whatever
    // style() returns at this moment.
    ApplyStyle(w, style());
    remember(w, true);
    return *w;
}

QPointer<frmAdd> WindowRegistry::addIfLoaded() const
{
    return live(add_);
}
QPointer<frmCopy> WindowRegistry::copyIfLoaded() const
{
    return live(copy_);
}
QPointer<frmEnd> WindowRegistry::endIfLoaded() const
{
    return live(end_);
}
QPointer<frmInvFiles> WindowRegistry::invFilesIfLoaded() const
{
    return live(invFiles_);
}
QPointer<frmLog> WindowRegistry::logIfLoaded() const
{
    return live(log_);
}
QPointer<frmAbout> WindowRegistry::aboutIfLoaded() const
{
    return live(about_);
}
QPointer<frmSplash> WindowRegistry::splashIfLoaded() const
{
    return live(splash_);
}

QList<frmError*> WindowRegistry::errorWindows() const
{
    // Found by type among the loaded windows, so error windows need no member of their own.
    return loadedOfKind<frmError>();
}

void WindowRegistry::destroyCopy()
{
    // A null QPointer, meaning the window is already gone, makes this do nothing.
    if (copy_) {
        frmCopy* w = copy_.data();
        // The pointer is cleared before forceUnload, so copyIfLoaded() and copy() already see no
        // window while it unloads, and the next copy() builds a fresh one.
        copy_.clear();
        w->forceUnload();
    }
}

} // namespace korvi
