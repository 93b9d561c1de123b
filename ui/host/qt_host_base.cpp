/*
 * Translates core's prompt enums to QMessageBox buttons, icons and answers and back, then runs the
 * prompts modally unless a test hook answers instead. The main window and the wizard are made
 * lazily by the program's factories and registered in the window list. whenIdle polls its
 * condition from 20 ms timers owned by waits_, and the refresh calls reach the main window only
 * while it lives.
 */
#include "ui/host/qt_host_base.h"

#include "controls/qt_text.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>

namespace korvi {

QtHostBase::QtHostBase(WindowList& windows) : windowList_(windows) {}

QtHostBase::~QtHostBase() = default;

void QtHostBase::setMainWindowFactory(std::function<QWidget*()> factory)
{
    mainWindowFactory_ = std::move(factory);
}

void QtHostBase::setStartWizardFactory(std::function<QWidget*()> factory)
{
    wizardFactory_ = std::move(factory);
}

void QtHostBase::setStyleSource(std::function<StyleValues()> source)
{
    windowList_.setStyleSource(std::move(source));
}

QMessageBox::StandardButtons QtHostBase::ButtonsFor(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK:
        return QMessageBox::Ok;
    case MsgButtons::OKCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::AbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    // Reached only when no case matches, leaving the box with a single OK.
    return QMessageBox::Ok;
}

QMessageBox::StandardButton QtHostBase::DefaultButtonFor(MsgButtons buttons,
                                                         std::optional<MsgAnswer> defaultAnswer)
{
    // The button the caller named, when the set has it.
    if (defaultAnswer) {
        const QMessageBox::StandardButton named = ButtonOf(*defaultAnswer);
        // Example: YesNo with a default of Cancel gives ButtonOf Cancel, which the Yes|No set
        // lacks, so the switch below picks Yes.
        if (ButtonsFor(buttons).testFlag(named))
            return named;
    }
    // Otherwise the Windows message box's default: the first button of the set.
    switch (buttons) {
    case MsgButtons::OK:
    case MsgButtons::OKCancel:
        return QMessageBox::Ok;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return QMessageBox::Yes;
    case MsgButtons::RetryCancel:
        return QMessageBox::Retry;
    case MsgButtons::AbortRetryIgnore:
        return QMessageBox::Abort;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon QtHostBase::IconFor(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton QtHostBase::ButtonOf(MsgAnswer answer)
{
    switch (answer) {
    case MsgAnswer::OK:
        return QMessageBox::Ok;
    case MsgAnswer::Cancel:
        return QMessageBox::Cancel;
    case MsgAnswer::Yes:
        return QMessageBox::Yes;
    case MsgAnswer::No:
        return QMessageBox::No;
    case MsgAnswer::Retry:
        return QMessageBox::Retry;
    case MsgAnswer::Abort:
        return QMessageBox::Abort;
    case MsgAnswer::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::NoButton;
}

MsgAnswer QtHostBase::AnswerFor(QMessageBox::StandardButton button, MsgButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return MsgAnswer::OK;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Retry:
        return MsgAnswer::Retry;
    case QMessageBox::Abort:
        return MsgAnswer::Abort;
    case QMessageBox::Ignore:
        return MsgAnswer::Ignore;
    default:
        break;
    }
    // Closed without a button: the answer the box's escape gives.
    switch (buttons) {
    case MsgButtons::OK:
        return MsgAnswer::OK;
    case MsgButtons::YesNo:
        return MsgAnswer::No;
    case MsgButtons::AbortRetryIgnore:
        return MsgAnswer::Abort;
    // These three sets answer Cancel when the box is closed without a button, for example an
    // OKCancel box closed from its title bar.
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
        break;
    }
    return MsgAnswer::Cancel;
}

QWidget* QtHostBase::dialogParent() const
{
    // The active window comes first, so a prompt raised while another window is in front is
    // parented to it. With none active the main window is used, and the QPointer yields null once
    // that window is destroyed, which leaves the box without a parent.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return mainWindow_.data();
}

MsgAnswer QtHostBase::messageBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                 const std::string& title, std::optional<MsgAnswer> defaultAnswer)
{
    // The hook answers in place of the whole dialog, so neither the default button nor the escape
    // rule applies to its answer.
    if (messageBoxHook_)
        return messageBoxHook_(MessageBoxRequest{text, buttons, icon, title, defaultAnswer});

    QMessageBox box(dialogParent());
    box.setObjectName(QStringLiteral("korviMessageBox"));
    box.setWindowTitle(Q(title.empty() ? std::string(kProgramTitle) : title));
    box.setText(Q(text));
    box.setTextFormat(Qt::PlainText);
    box.setIcon(IconFor(icon));
    box.setStandardButtons(ButtonsFor(buttons));
    box.setDefaultButton(DefaultButtonFor(buttons, defaultAnswer));
    // Matches AnswerFor, which also answers No for a YesNo box closed without a button.
    if (buttons == MsgButtons::YesNo)
        box.setEscapeButton(QMessageBox::No);
    box.exec();
    // When no button was clicked the result is NoButton, and AnswerFor falls back to the escape
    // answer for the set.
    return AnswerFor(box.standardButton(box.clickedButton()), buttons);
}

std::optional<std::string> QtHostBase::inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText)
{
    if (inputBoxHook_)
        return inputBoxHook_(InputBoxRequest{prompt, title, defaultText});

    QInputDialog dlg(dialogParent());
    dlg.setObjectName(QStringLiteral("korviInputBox"));
    dlg.setWindowTitle(Q(title.empty() ? std::string(kProgramTitle) : title));
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setLabelText(Q(prompt));
    dlg.setTextValue(Q(defaultText));
    // Cancel gives nullopt, while an accepted empty field gives an empty string, so callers can
    // tell the two apart.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue().toStdString();
}

void QtHostBase::showMainWindow()
{
    // A window that is not loaded is dropped and a new one is made. A factory that returns null
    // leaves none, and the next call tries again.
    if (!IsLoaded(mainWindow_.data())) {
        mainWindow_.clear();
        if (!mainWindowFactory_)
            return; // nothing to show until the program sets a factory
        mainWindow_ = mainWindowFactory_();
        if (!mainWindow_)
            return;
        // Registered so that unloadAllWindows closes it in load order.
        windowList_.noteLoaded(mainWindow_.data(), true);
    }
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

QWidget* QtHostBase::startWizard() const
{
    return IsLoaded(wizard_.data()) ? wizard_.data() : nullptr;
}

bool QtHostBase::showStartWizard()
{
    // The wizard window is the program's to make; without a factory there
    // is none in this build and start-up goes on to the main window.
    if (!wizardFactory_)
        return false;
    if (!IsLoaded(wizard_.data())) {
        wizard_ = wizardFactory_();
        if (!wizard_)
            return false;
        windowList_.noteLoaded(wizard_.data(), true);
    }
    wizard_->show();
    wizard_->raise();
    return true;
}

void QtHostBase::unloadAllWindows()
{
    windowList_.unloadAll();
}

void QtHostBase::whenIdle(const std::function<bool()>& idle, std::chrono::milliseconds limit,
                          const std::function<void()>& then)
{
    // Runs `then` at once when already idle, when there is no time to wait, or when there is no
    // application object to drive a timer.
    if (idle() || limit.count() <= 0 || !QCoreApplication::instance()) {
        then();
        return;
    }
    // Parented to waits_, so destroying the host deletes any pending timer and its `then` never
    // runs.
    auto* timer = new QTimer(&waits_);
    QElapsedTimer clock;
    clock.start();
    // The clock is copied in already started, so each tick measures from the call. With a 500 ms
    // limit, `then` runs on the first tick where idle() holds or 500 ms have passed, so at most
    // one 20 ms tick late.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, idle, limit, then] {
        if (!idle() && clock.elapsed() < limit.count())
            return;
        // Stopped before `then`, so a `then` that runs the event loop gets no second timeout from
        // this timer.
        timer->stop();
        timer->deleteLater();
        then();
    });
    timer->start(20);
}

void QtHostBase::quit()
{
    quitRequested_ = true;
    if (exitHandler_) {
        exitHandler_();
        return;
    }
    // Queued: it ends the program's event loop once control returns to it, and when
    // start-up fails before the loop runs, as soon as the loop starts.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
}

void QtHostBase::refreshCats()
{
    // refreshWindow_ is a QPointer that goes null when the window is destroyed, so the raw
    // refresh_ is used only while that object still exists.
    if (refreshWindow_)
        refresh_->refreshCats();
}

void QtHostBase::refreshPSPCats()
{
    if (refreshWindow_)
        refresh_->refreshPSPCats();
}

void QtHostBase::refreshPSPStatus()
{
    if (refreshWindow_)
        refresh_->refreshPSPStatus();
}

void QtHostBase::fillList()
{
    if (refreshWindow_)
        refresh_->fillList();
}

void QtHostBase::backScanRunning(bool running)
{
    if (refreshWindow_)
        refresh_->backScanRunning(running);
}

} // namespace korvi
