#pragma once
// The program's windows in the order they were loaded (shut-down closes them in that
// order), the style they apply at load, and the once-only slots a registry of windows
// keeps on top of it. It names no window: the registry of the windows themselves
// (WindowRegistry, beside them) derives from it.
//
// - A window made through getOrCreate() is created, hidden and in its designed state,
//   when a driver first touches its slot, and destroyed when it closes; the next touch
//   creates it afresh. A closed window that is still waiting for its deletion is never
//   handed out again.
// - Every window created here, and every window announced with noteLoaded() (the main
//   window, the dialogs), is remembered in load order for unloadAll().
//
// Drivers must not keep raw pointers across a yield: hold a QPointer or ask again.

#include "controls/style_apply.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvi {

// True while the window is alive and has not been closed (a KorviWindow that closed
// waits for its deletion and counts as gone).
bool IsLoaded(const QWidget* window);

class WindowList {
public:
    WindowList();
    ~WindowList(); // destroys the windows still alive that were created here
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    // The style applied at load; StyleValues::StartupDefault() until a source is set.
    void setStyleSource(std::function<StyleValues()> source);
    StyleValues style() const;

    // A window created elsewhere joins the load order (once; later calls are ignored).
    // With destroyWithRegistry the list deletes it in its destructor if still alive.
    void noteLoaded(QWidget* window, bool destroyWithRegistry = false);
    // The loaded windows (alive, not closed), in the order they were loaded.
    QList<QWidget*> loadedWindows() const;

    // Shut-down: closes every loaded window in load order (each one's unload handler
    // runs); a window that refuses, or that does not delete itself on close, is hidden
    // and destroyed all the same.
    void unloadAll();

protected:
    // The window in the slot when it is loaded and not closing; null otherwise.
    template <class T> T* live(const QPointer<T>& slot) const
    {
        return IsLoaded(slot.data()) ? slot.data() : nullptr;
    }
    // The loaded window in the slot, or a new one (hidden, styled at load when asked).
    template <class T> T& getOrCreate(QPointer<T>& slot, bool styled)
    {
        if (T* w = live(slot))
            return *w;
        auto* w = new T();
        if (styled)
            ApplyStyle(w, style());
        slot = w;
        remember(w, true);
        return *w;
    }
    // The loaded windows of one kind, oldest first.
    template <class T> QList<T*> loadedOfKind() const
    {
        QList<T*> out;
        for (const Entry& e : loadOrder_) {
            if (auto* t = qobject_cast<T*>(e.window.data()); t && IsLoaded(t))
                out << t;
        }
        return out;
    }
    // A window created here joins the load order; destroyed with the list.
    void remember(QWidget* window, bool owned);

private:
    std::function<StyleValues()> styleSource_;

    struct Entry {
        QPointer<QWidget> window;
        bool owned = false;    // created here: destroyed with the list
        bool unloaded = false; // closed by unloadAll (a window of another kind)
    };
    std::vector<Entry> loadOrder_;
};

} // namespace korvi
