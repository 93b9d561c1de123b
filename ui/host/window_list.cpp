/*
 * Keeps every window the program loads in one load-order vector, each entry a QPointer (so a
 * deleted window reads as null) with flags for ownership and for closing by unloadAll(). Lookups
 * and shut-down walk it oldest first, and the destructor deletes the owned survivors newest first.
 */
#include "ui/host/window_list.h"

#include "ui/host/korvi_window.h"

#include <algorithm>

namespace korvi {

bool IsLoaded(const QWidget* window)
{
    if (!window)
        return false;
    // A closed KorviWindow can still exist while its deletion is pending and counts as gone; any
    // other widget counts as loaded for as long as it exists.
    if (auto* kw = qobject_cast<const KorviWindow*>(window))
        return !kw->isUnloaded();
    return true;
}

WindowList::WindowList() = default;

WindowList::~WindowList()
{
    for (auto it = loadOrder_.rbegin(); it != loadOrder_.rend(); ++it) {
        if (it->owned && it->window)
            delete it->window.data();
    }
}

void WindowList::setStyleSource(std::function<StyleValues()> source)
{
    styleSource_ = std::move(source);
}

StyleValues WindowList::style() const
{
    return styleSource_ ? styleSource_() : StyleValues::StartupDefault();
}

void WindowList::remember(QWidget* window, bool owned)
{
    // Drop entries of windows that are gone, so the list does not grow without end.
    loadOrder_.erase(std::remove_if(loadOrder_.begin(), loadOrder_.end(),
                                    [](const Entry& e) { return e.window.isNull(); }),
                     loadOrder_.end());
    loadOrder_.push_back(Entry{window, owned});
}

void WindowList::noteLoaded(QWidget* window, bool destroyWithRegistry)
{
    if (!window)
        return;
    // A window already listed keeps its first ownership flag, so a later call with
    // destroyWithRegistry true does not make the list delete it.
    const bool known = std::any_of(loadOrder_.begin(), loadOrder_.end(),
                                   [window](const Entry& e) { return e.window == window; });
    if (!known)
        remember(window, destroyWithRegistry);
}

QList<QWidget*> WindowList::loadedWindows() const
{
    QList<QWidget*> out;
    for (const Entry& e : loadOrder_) {
        if (!e.unloaded && IsLoaded(e.window.data()))
            out << e.window.data();
    }
    return out;
}

void WindowList::unloadAll()
{
    // Copy first: an unload handler may load or note further windows.
    std::vector<QPointer<QWidget>> order;
    for (Entry& e : loadOrder_) {
        if (!e.unloaded && IsLoaded(e.window.data()))
            order.push_back(e.window);
        // Every entry is marked, even one already closed, so loadedWindows() afterwards shows none
        // of the old order; windows remembered during the closes below get fresh, unmarked
        // entries.
        e.unloaded = true;
    }
    for (QPointer<QWidget>& w : order) {
        if (!IsLoaded(w.data()))
            continue;
        w->close();
        if (!w)
            continue;
        // Refused (frmCopy mid-transfer) or not self-deleting: destroyed directly.
        // Deferred, because shut-down may be running inside this window's handler.
        if (auto* kw = qobject_cast<KorviWindow*>(w.data())) {
            if (!kw->isUnloaded())
                kw->forceUnload();
        } else if (!w->testAttribute(Qt::WA_DeleteOnClose) || w->isVisible()) {
            // A plain widget with WA_DeleteOnClose that hid itself is left to its own pending
            // deletion; one that stayed visible or never deletes itself is hidden and deleted
            // here.
            w->hide();
            w->deleteLater();
        }
    }
}

} // namespace korvi
