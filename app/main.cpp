// The process entry: the program folder is the executable's folder; StartApp loads
// db.xml and the settings and shows the main window (on a first run the set-up wizard,
// which opens the main window when it finishes); from then on the program runs in
// the windows' handlers until CloseApp (the main window's close box or File > Exit)
// saves the database and ends the event loop.
//
// Between those, the library is written a few quiet seconds after each change, off the
// window's thread, so that a crash or a kill loses little (core/library/autosave.h).
//
// Ends that do not come through a window save the library the same way: a session
// that ends asks for the data to be saved, SIGTERM, SIGHUP and SIGINT close the main
// window as its close box does, the event loop ending any other way runs CloseApp,
// and a process exit forced by the display going away saves the database last. A
// start still at its first message (another copy is running, the database does not
// load) ends on those signals without touching anything, and so does a first run whose
// wizard has not finished (it closes as the wizard's close box closes it).

#include "core/app/app_life.h"
#include "core/library/app_state.h"
#include "ui/dialogs/frm_start_wizard.h"
#include "ui/dialogs/qt_host.h"
#include "ui/host/job_poster.h"
#include "ui/host/shutdown_signals.h"
#include "ui/main_window/frm_main.h"

#include <QApplication>
#include <QFile>
#include <QSessionManager>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

namespace {

// The state an exit() from inside the event loop finds still alive (the stack is not
// unwound); cleared before main returns.
korvi::AppState* gRunning = nullptr;

// Qt ends the process with exit() when the connection to the display is lost: only
// the database is written then, no window is touched.
extern "C" void saveOnExit()
{
    if (gRunning && !gRunning->closing && gRunning->dbLoaded && !gRunning->options.gFirstTime)
        korvi::SaveDB(*gRunning);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvi"));
    // Only CloseApp ends the program: closing a last small window does not.
    QApplication::setQuitOnLastWindowClosed(false);

    // Declared before the host: the windows the host destroys may still refer to it.
    korvi::AppState app;
    app.appDir = std::filesystem::path(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());

    korvi::PostJobsToEventLoop(app.jobs);

    korvi::QtHost host;
    app.host = &host;
    host.bindStyle(app.gStyle);
    host.setMainWindowFactory([&app, &host] { return new korvi::frmMain(app, host); });
    host.setStartWizardFactory([&app, &host] { return new korvi::frmStartWizard(app, host); });

    korvi::ShutdownSignals shutdownSignals([&app, &host] { korvi::CloseAsOnExit(app, host); });
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest, [&app](QSessionManager&) {
        // While the first run's wizard is open (the option is cleared by its Finish),
        // nothing is written.
        if (!app.closing && app.dbLoaded && !app.options.gFirstTime)
            korvi::SaveDB(app);
    });
    QObject::connect(&qapp, &QCoreApplication::aboutToQuit, [&app] {
        if (!app.closing)
            korvi::CloseApp(app, true);
    });

    if (!korvi::StartApp(app))
        return 1;
    gRunning = &app;
    std::atexit(saveOnExit);
    QTimer autosave;
    QObject::connect(&autosave, &QTimer::timeout,
                     [&app] { app.autosave.tick(app, korvi::AutoSave::Clock::now()); });
    autosave.start(1000);
    const int code = QApplication::exec();
    gRunning = nullptr;
    return code;
}
