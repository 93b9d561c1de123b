#include "ui/host/shutdown_signals.h"

#include "core/app/app_life.h"
#include "core/library/app_state.h"
#include "ui/host/qt_host_base.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace korvi {

namespace {

constexpr std::array kSignals = {SIGTERM, SIGHUP, SIGINT};
int gPipe[2] = {-1, -1};
struct sigaction gPrevious[kSignals.size()];

extern "C" void onShutdownSignal(int signo)
{
    const int saved = errno;
    const auto byte = static_cast<char>(signo);
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void CloseAsOnExit(AppState& app, QtHostBase& host)
{
    if (app.closing)
        return;
    if (!app.dbLoaded) {
        // The start stopped at a message before the library was loaded: a second copy
        // told that the program is already running, or a database that does not load.
        // There is nothing to save and nothing may be touched: the message is closed as
        // its Esc would, and the start gives up on its own.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        return;
    }
    if (QWidget* main = host.mainWindow())
        main->close();
    else if (QWidget* wizard = host.startWizard())
        wizard->close(); // a first run not finished: nothing is saved
    else
        CloseApp(app, true);
}

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
    struct sigaction sa {};
    sa.sa_handler = onShutdownSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &sa, &gPrevious[i]);
}

ShutdownSignals::~ShutdownSignals()
{
    if (!notifier_)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void ShutdownSignals::readSignal()
{
    char bytes[16];
    bool any = false;
    while (::read(gPipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && onSignal_)
        onSignal_();
}

} // namespace korvi
