// The process entry (xpEnable.Main): the program folder is the executable's
// folder; StartApp loads db.xml and the settings and shows the main window; from then on
// the program runs in the windows' handlers until CloseApp (the main window's close box or
// File > Exit) saves the database and ends the event loop.

#include "core/app_life.h"
#include "core/app_state.h"
#include "ui/frm_main.h"
#include "ui/qt_host.h"

#include <QApplication>
#include <QFile>

#include <filesystem>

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

    korvi::QtHost host;
    app.host = &host;
    host.bindStyle(app.gStyle);
    host.setMainWindowFactory([&app, &host] { return new korvi::frmMain(app, host); });

    if (!korvi::StartApp(app))
        return 1;
    return QApplication::exec();
}
