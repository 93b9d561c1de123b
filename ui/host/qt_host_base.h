#pragma once
// QtHostBase: the part of core's Host (core/library/host.h) on the Qt side that knows no window
// of its own: prompts, the program's life cycle (the main window and the first-run wizard
// come from factories the program sets), the main window's refresh, and the load order
// of the windows. The windows it shows for core (progress, reports, splash, saving) are
// added by QtHost, which lives beside those windows and derives from this.
//
// Message boxes carry the title "Korvi" unless core names another, with the buttons and
// icon asked for, and return the answer; input prompts return nullopt on Cancel.
//
// For tests: setMessageBoxHook / setInputBoxHook answer without a modal dialog (and
// record nothing themselves); without hooks the real modal QMessageBox / QInputDialog
// runs (objectName "korviMessageBox" / "korviInputBox") and a test may answer it from a
// timer. setExitHandler replaces what quit() does.

#include "controls/style_apply.h"
#include "core/library/host.h"
#include "ui/host/window_list.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace korvi {

struct MessageBoxRequest {
    std::string text;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    std::string title;
    std::optional<MsgAnswer> defaultAnswer;
};

struct InputBoxRequest {
    std::string prompt;
    std::string title;
    std::string defaultText;
};

class QtHostBase : public Host {
public:
    QtHostBase(const QtHostBase&) = delete;
    QtHostBase& operator=(const QtHostBase&) = delete;

    // --- Wiring by the program ---------------------------------------------------
    // The main window: made by the factory on the first showMainWindow (then shown), and
    // kept in the load order for unloadAllWindows. The host deletes it with itself if it
    // is still alive then.
    void setMainWindowFactory(std::function<QWidget*()> factory);
    QWidget* mainWindow() const { return mainWindow_.data(); }
    // The window that takes core's refresh calls (MainWindowRefresh), while it lives:
    // the host may outlive it. Without one, the calls do nothing.
    template <class W> void setMainWindowRefresh(W* window)
    {
        refreshWindow_ = window;
        refresh_ = window;
    }

    // The first-run wizard, when the program has one: made and shown by
    // showStartWizard. Without a factory showStartWizard answers false.
    void setStartWizardFactory(std::function<QWidget*()> factory);
    // The wizard until it has unloaded, else null.
    QWidget* startWizard() const;

    // The style the windows apply at load: a function read at each load, or a record
    // that outlives the host (korvi::Style, read through StyleValues::From).
    void setStyleSource(std::function<StyleValues()> source);
    template <class S> void bindStyle(const S& style)
    {
        setStyleSource([&style] { return StyleValues::From(style); });
    }

    // What quit() does beyond noting quitRequested(). Unset: a queued
    // QCoreApplication::quit, which ends QApplication::exec() when control returns to it
    // (or, when start-up failed before exec() was called, as soon as exec() starts).
    void setExitHandler(std::function<void()> handler) { exitHandler_ = std::move(handler); }
    bool quitRequested() const { return quitRequested_; }

    // --- Test hooks -----------------------------------------------------------------
    using MessageBoxHook = std::function<MsgAnswer(const MessageBoxRequest&)>;
    using InputBoxHook = std::function<std::optional<std::string>(const InputBoxRequest&)>;
    void setMessageBoxHook(MessageBoxHook hook) { messageBoxHook_ = std::move(hook); }
    void setInputBoxHook(InputBoxHook hook) { inputBoxHook_ = std::move(hook); }

    // The Qt buttons, default button and icon for a request, and the answer for the
    // button the user pressed (Cancel when the box was closed another way and has a
    // Cancel button, else the box's escape answer).
    static QMessageBox::StandardButtons ButtonsFor(MsgButtons buttons);
    static QMessageBox::StandardButton
    DefaultButtonFor(MsgButtons buttons, std::optional<MsgAnswer> defaultAnswer = std::nullopt);
    static QMessageBox::Icon IconFor(MsgIcon icon);
    static QMessageBox::StandardButton ButtonOf(MsgAnswer answer);
    static MsgAnswer AnswerFor(QMessageBox::StandardButton button, MsgButtons buttons);

    // --- Prompts ---------------------------------------------------------------------
    MsgAnswer messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                         const std::string& title,
                         std::optional<MsgAnswer> defaultAnswer = std::nullopt) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;

    // --- AppLifeCycle (the splash and saving windows come with QtHost) ---------------
    void showMainWindow() override;
    bool showStartWizard() override;
    void unloadAllWindows() override;
    void quit() override;
    // Asks `idle` every 20 ms from the event loop, which keeps the windows painting.
    void whenIdle(const std::function<bool()>& idle, std::chrono::milliseconds limit,
                  const std::function<void()>& then) override;

    // --- MainWindowRefresh -----------------------------------------------------------
    void refreshCats() override;
    void refreshPSPCats() override;
    void refreshPSPStatus() override;
    void fillList() override;
    void backScanRunning(bool running) override;

protected:
    // The windows' load order, owned by the derived host (which builds it before any
    // call reaches this part).
    explicit QtHostBase(WindowList& windows);
    ~QtHostBase() override;

private:
    QWidget* dialogParent() const;

    WindowList& windowList_;
    std::function<QWidget*()> mainWindowFactory_;
    std::function<QWidget*()> wizardFactory_;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> wizard_;
    QPointer<QObject> refreshWindow_;
    MainWindowRefresh* refresh_ = nullptr;

    MessageBoxHook messageBoxHook_;
    InputBoxHook inputBoxHook_;
    std::function<void()> exitHandler_;
    bool quitRequested_ = false;
    // Owns the timers of whenIdle: a host that is gone waits no more, so a wait never
    // calls into the state of a program that has ended.
    QObject waits_;
};

} // namespace korvi
