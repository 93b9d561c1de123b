#pragma once
// Turns the signals that end a process from outside (SIGTERM at shutdown, SIGHUP when
// the terminal or session goes, SIGINT) into a call on the event loop, so the program
// can close as through File > Exit and save the library. The signal handler only
// writes a byte into a pipe; a socket notifier reads it on the GUI thread.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace korvi {

struct AppState;
class QtHostBase;

// Closes the program as File > Exit does, saving the library: through the main
// window's close when it is open, else straight through CloseApp; a first-run wizard
// still open is closed as its close box closes it, saving nothing. A shut-down
// already under way is left to finish. Before the library is loaded (a start waiting
// on a message) it only closes that message, so the start ends touching nothing.
void CloseAsOnExit(AppState& app, QtHostBase& host);

class ShutdownSignals final : public QObject {
public:
    // `onSignal` runs on the GUI thread after one of the signals arrived. One object
    // at a time; the handlers before it come back when it goes.
    explicit ShutdownSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void readSignal();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace korvi
