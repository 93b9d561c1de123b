#pragma once
// The registry of the program's windows: which exist, in which order they were loaded
// (shut-down closes them in that order), and which may be handed out again.
//
// - Each once-only window (frmAdd, frmCopy, frmEnd, frmInvFiles, frmLog, frmAbout,
//   frmSplash) is created, hidden and in its designed state, when a driver first touches
//   it through its getter, and destroyed when it closes; the next touch creates it afresh.
//   A closed window that is still waiting for its deletion is never handed out again.
// - frmError is created anew for every call of newError().
// - The load handlers' ApplyStyle runs for frmAdd, frmCopy, frmEnd and frmAbout with the
//   style the style source gives at that moment.
// - Every window created here, and every window announced with noteLoaded() (the main
//   window, the dialogs), is remembered in load order for unloadAll().
//
// Drivers must not keep raw pointers across a yield: hold a QPointer (the *IfLoaded()
// getters return one) or call the getter again.

#include "controls/style_apply.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvi {

class frmAbout;
class frmAdd;
class frmCopy;
class frmEnd;
class frmError;
class frmInvFiles;
class frmLog;
class frmSplash;

class WindowRegistry {
public:
    WindowRegistry();
    ~WindowRegistry(); // destroys the windows still alive that were created here
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // The style applied at load; StyleValues::StartupDefault() until a source is set.
    void setStyleSource(std::function<StyleValues()> source);
    StyleValues style() const;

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

    // A window created elsewhere joins the load order (once; later calls are ignored).
    // With destroyWithRegistry the registry deletes it in its destructor if still alive.
    void noteLoaded(QWidget* window, bool destroyWithRegistry = false);
    // The loaded windows (alive, not closed), in the order they were loaded.
    QList<QWidget*> loadedWindows() const;

    // Shut-down: closes every loaded window in load order (each one's unload handler
    // runs); a window that refuses, or that does not delete itself on close, is hidden
    // and destroyed all the same.
    void unloadAll();

private:
    template <class T> T* live(const QPointer<T>& slot) const;
    template <class T> T& getOrCreate(QPointer<T>& slot, bool styled);
    void remember(QWidget* window, bool owned);

    std::function<StyleValues()> styleSource_;
    QPointer<frmAdd> add_;
    QPointer<frmCopy> copy_;
    QPointer<frmEnd> end_;
    QPointer<frmInvFiles> invFiles_;
    QPointer<frmLog> log_;
    QPointer<frmAbout> about_;
    QPointer<frmSplash> splash_;

    struct Entry {
        QPointer<QWidget> window;
        bool owned = false;    // created here: destroyed with the registry
        bool unloaded = false; // closed by unloadAll (a window of another kind)
    };
    std::vector<Entry> loadOrder_;
};

// True while the window is alive and has not been closed (a KorviWindow that closed
// waits for its deletion and counts as gone).
bool IsLoaded(const QWidget* window);

} // namespace korvi
