/*
 * Tracks the program's windows through one QPointer slot per once-only window and a load-order
 * vector whose entries hold a QPointer, an ownership flag and an unloaded flag. The plain getters
 * go through getOrCreate(), which reuses the slot's window while IsLoaded() holds and otherwise
 * creates, optionally styles and remembers a new one. The *IfLoaded() getters only read the slots.
 * Error windows have no slot and are found by scanning the load order by type. unloadAll() closes
 * the loaded entries oldest first, and the destructor deletes owned survivors newest first.
 */
#include "ui/host/window_registry.h"

#include "ui/dialogs/frm_about.h"
#include "ui/dialogs/frm_add.h"
#include "ui/dialogs/frm_copy.h"
#include "ui/dialogs/frm_end.h"
#include "ui/dialogs/frm_error.h"
#include "ui/dialogs/frm_inv_files.h"
#include "ui/dialogs/frm_log.h"
#include "ui/dialogs/frm_splash.h"
#include "ui/host/korvi_window.h"

#include <algorithm>

namespace korvi {

bool IsLoaded(const QWidget* window)
{
    if (!window)
        return false;
    // A KorviWindow that closed but awaits deletion counts as gone; other widgets count as loaded
    // while they exist.
    if (auto* kw = qobject_cast<const KorviWindow*>(window))
        return !kw->isUnloaded();
    return true;
}

WindowRegistry::WindowRegistry() = default;

WindowRegistry::~WindowRegistry()
{
    // Newest first, so later windows are deleted before the ones loaded earlier; an entry whose
    // window was deleted elsewhere is already null and skipped.
    for (auto it = loadOrder_.rbegin(); it != loadOrder_.rend(); ++it) {
        if (it->owned && it->window)
            delete it->window.data();
    }
}

void WindowRegistry::setStyleSource(std::function<StyleValues()> source)
{
    styleSource_ = std::move(source);
}

StyleValues WindowRegistry::style() const
{
    return styleSource_ ? styleSource_() : StyleValues::StartupDefault();
}

template <class T> T* WindowRegistry::live(const QPointer<T>& slot) const
{
    return IsLoaded(slot.data()) ? slot.data() : nullptr;
}

template <class T> T& WindowRegistry::getOrCreate(QPointer<T>& slot, bool styled)
{
    // A KorviWindow that closed but still awaits deletion fails IsLoaded(), so the slot gets a new
    // window; the old one stays in the load order until its deletion nulls the entry.
    if (T* w = live(slot))
        return *w;
    auto* w = new T();
    if (styled)
        ApplyStyle(w, style());
    slot = w;
    remember(w, true);
    return *w;
}

void WindowRegistry::remember(QWidget* window, bool owned)
{
    // Drop entries of windows that are gone, so the list does not grow without end.
    loadOrder_.erase(std::remove_if(loadOrder_.begin(), loadOrder_.end(),
                                    [](const Entry& e) { return e.window.isNull(); }),
                     loadOrder_.end());
    loadOrder_.push_back(Entry{window, owned});
}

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
    // Never reused: each call adds one more owned window to the load order, where errorWindows()
    // later finds it by type.
    auto* w = new frmError();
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
    QList<frmError*> out;
    for (const Entry& e : loadOrder_) {
        if (auto* err = qobject_cast<frmError*>(e.window.data()); err && IsLoaded(err))
            out << err;
    }
    return out;
}

void WindowRegistry::destroyCopy()
{
    if (copy_) {
        frmCopy* w = copy_.data();
        // The slot is emptied before forceUnload(), so copyIfLoaded() gives null and the next
        // copy() builds a fresh frmCopy even while this one waits for deletion.
        copy_.clear();
        w->forceUnload();
    }
}

void WindowRegistry::noteLoaded(QWidget* window, bool destroyWithRegistry)
{
    if (!window)
        return;
    const bool known = std::any_of(loadOrder_.begin(), loadOrder_.end(),
                                   [window](const Entry& e) { return e.window == window; });
    if (!known)
        remember(window, destroyWithRegistry);
}

QList<QWidget*> WindowRegistry::loadedWindows() const
{
    QList<QWidget*> out;
    for (const Entry& e : loadOrder_) {
        if (!e.unloaded && IsLoaded(e.window.data()))
            out << e.window.data();
    }
    return out;
}

void WindowRegistry::unloadAll()
{
    // Copy first: an unload handler may load or note further windows.
    std::vector<QPointer<QWidget>> order;
    // Walking loadOrder_ itself would break, because remember() erases and appends entries and so
    // invalidates this loop's iterators when a handler loads a window.
    for (Entry& e : loadOrder_) {
        if (!e.unloaded && IsLoaded(e.window.data()))
            order.push_back(e.window);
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
            w->hide();
            w->deleteLater();
        }
    }
}

} // namespace korvi
