// frmMain: adding a folder and scanning the watch folders.
//
// Both scans give the event loop its turns while they run. Meanwhile the commands that
// would start another scan or adding (the "Add to DB" menu and "Scan for Media") are
// off, and neither scan starts during an archive import, so that one operation owns the
// adding window and its Cancel at a time.

#include "ui/frm_main.h"

#include "controls/browse_folder.h"
#include "core/app_state.h"
#include "core/folder_scan.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace korvi {

void frmMain::ConnectFolderScans()
{
    connect(menuAction(QStringLiteral("mnuAddFolder")), &QAction::triggered, this,
            &frmMain::mnuAddFolder_Click);
    connect(menuAction(QStringLiteral("mnuBackScan")), &QAction::triggered, this,
            &frmMain::mnuBackScan_Click);
    connect(this, &frmMain::backScanDue, this, &frmMain::mnuBackScan_Click);
}

bool frmMain::ScanRunning() const
{
    return app_.gScanning || addingFolder_ || importing_;
}

void frmMain::EnableScanCommands()
{
    const bool idle = !ScanRunning();
    for (const char* name : {"mnuAdd", "mnuBackScan"})
        if (QAction* a = menuAction(QString::fromLatin1(name)))
            a->setEnabled(idle);
}

void frmMain::mnuAddFolder_Click()
{
    if (ScanRunning())
        return;
    const QString folder = BrowseFolder(this, QString(), QStringLiteral("Select a folder"));
    if (folder.trimmed().isEmpty())
        return; // cancelled
    QPointer<frmMain> self(this);
    addingFolder_ = true;
    EnableScanCommands();
    AddProgress& window = app_.ui().addProgress();
    window.show();
    ScanFolder(app_, QFile::encodeName(folder).toStdString(), true, false, true, true, {});
    window.close();
    // The program may have closed while the scan gave the event loop its turns.
    if (!self || app_.closing)
        return;
    addingFolder_ = false;
    EnableScanCommands();
}

void frmMain::mnuBackScan_Click()
{
    // A scan already running ignores the request (the watch-folder scan guards itself).
    if (!addingFolder_ && !importing_)
        RunBackScan(app_);
}

void frmMain::BackScanRunning(bool running)
{
    if (app_.closing || unloading_)
        return;
    if (running) {
        tmrBack_->stop();
    } else {
        tmrBack_->start();
    }
    EnableScanCommands();
}

} // namespace korvi
