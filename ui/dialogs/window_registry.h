#pragma once
// The registry of the program's small windows: the load order of every window
// (WindowList) and the once-only windows handed out again while they are loaded.
//
// - Each once-only window (frmAdd, frmCopy, frmEnd, frmInvFiles, frmLog, frmAbout,
//   frmSplash) is created, hidden and in its designed state, when a driver first touches
//   it through its getter, and destroyed when it closes; the next touch creates it afresh.
//   A closed window that is still waiting for its deletion is never handed out again.
// - frmError is created anew for every call of newError(), frmDelete for every call of
//   newDelete().
// - The load handlers' ApplyStyle runs for frmAdd, frmCopy, frmDelete, frmEnd and
//   frmAbout with the style the style source gives at that moment.
//
// Drivers must not keep raw pointers across a yield: hold a QPointer (the *IfLoaded()
// getters return one) or call the getter again.

#include "ui/host/window_list.h"

#include <QList>
#include <QPointer>

namespace korvi {

class frmAbout;
class frmAdd;
class frmCopy;
class frmDelete;
class frmEnd;
class frmError;
class frmInvFiles;
class frmLog;
class frmSplash;

class WindowRegistry final : public WindowList {
public:
    WindowRegistry();
    ~WindowRegistry();

    // Get-or-create (hidden, designed state) the once-only windows.
    frmAdd& add();
    frmCopy& copy();
    frmEnd& end();
    frmInvFiles& invFiles();
    frmLog& log();
    frmAbout& about();
    frmSplash& splash();
    // A new error window (hidden) for one refusal reason.
    frmError& newError();
    // A new progress window (hidden) for one deletion of files.
    frmDelete& newDelete();

    // The window when it is loaded and not closing; null otherwise. Never creates.
    QPointer<frmAdd> addIfLoaded() const;
    QPointer<frmCopy> copyIfLoaded() const;
    QPointer<frmEnd> endIfLoaded() const;
    QPointer<frmInvFiles> invFilesIfLoaded() const;
    QPointer<frmLog> logIfLoaded() const;
    QPointer<frmAbout> aboutIfLoaded() const;
    QPointer<frmSplash> splashIfLoaded() const;
    // The error windows that are open, oldest first.
    QList<frmError*> errorWindows() const;

    // Unloads frmCopy whatever its state (a new transfer starts afresh).
    void destroyCopy();

private:
    QPointer<frmAdd> add_;
    QPointer<frmCopy> copy_;
    QPointer<frmEnd> end_;
    QPointer<frmInvFiles> invFiles_;
    QPointer<frmLog> log_;
    QPointer<frmAbout> about_;
    QPointer<frmSplash> splash_;
};

} // namespace korvi
