#pragma once
// The base of the program's small windows: a top-level, modeless window that is destroyed
// when it closes (WA_DeleteOnClose), with two handlers for its windows to override:
// queryUnload (may refuse a close) and formUnload (runs when the close is accepted).
// Once closed, a window reports isUnloaded() until it is really deleted, so the registry
// (window_list.h) never hands out a window that is on its way out.

#include <QWidget>

namespace korvi {

class KorviWindow : public QWidget {
    Q_OBJECT
public:
    explicit KorviWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Dialog);

    bool isUnloaded() const { return unloaded_; }

    // Unloads the window whatever queryUnload would say: the unload handler runs, the
    // window hides and is destroyed when control returns to the event loop (shut-down,
    // and a transfer that starts while an old copy window is still up).
    void forceUnload();

    // Whether the first show places the window in the middle of its screen (default on).
    void setCenterOnFirstShow(bool on) { centerOnFirstShow_ = on; }

signals:
    // The close was accepted: the window's unload handler has run and it goes away.
    void unloaded();

protected:
    // The close request (title bar, system menu, close() by the program): return false
    // to refuse it.
    virtual bool queryUnload() { return true; }
    // Runs once the close is accepted, before the window is hidden and destroyed.
    virtual void formUnload() {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool unloaded_ = false;
    bool centerOnFirstShow_ = true;
    bool shownOnce_ = false;
};

// Moves a top-level window to the middle of the screen it is on (or the primary screen).
void CenterOnScreen(QWidget* window);

} // namespace korvi
