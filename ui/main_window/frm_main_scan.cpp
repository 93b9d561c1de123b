// frmMain: adding a folder and scanning the watch folders.
//
// Both scans are jobs: the folders are walked and the files read on a worker, the
// items made on the window's thread. Meanwhile the commands that would start another
// scan or adding (the "Add to DB" menu and "Scan for Media") are off, and neither scan
// starts during an archive import, so that one operation owns the adding window and its
// Cancel at a time.

#include "ui/main_window/frm_main.h"

#include "controls/browse_folder.h"
#include "core/library/app_state.h"
#include "core/library/categories.h"
#include "core/scan/folder_scan.h"
#include "ui/views/category_tree.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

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
    addingFolder_ = true;
    EnableScanCommands();
    AddProgress& window = app_.ui().addProgress();
    window.show();
    QPointer<frmMain> self(this);
    const JobId id = ScanFolder(app_, QFile::encodeName(folder).toStdString(), true, false, true,
                                {}, [self](bool, std::size_t added) {
                                    if (!self)
                                        return;
                                    self->app_.ui().addProgress().close();
                                    self->addingFolder_ = false;
                                    self->EnableScanCommands();
                                    if (added > 0)
                                        self->ShowScanResults();
                                });
    if (id) {
        window.onCancel([&app = app_, id] { app.jobs.cancel(id); });
        return;
    }
    window.close();
    addingFolder_ = false;
    EnableScanCommands();
}

void frmMain::mnuBackScan_Click()
{
    // A scan already running ignores the request (the watch-folder scan guards itself).
    if (!addingFolder_ && !importing_)
        RunBackScan(app_);
}

void frmMain::UpdateBackTickTarget()
{
    gBackTickTarget = std::max<int>(0, app_.gScanDelay);
    gBackTick = 0;
}

void frmMain::BackScanRunning(bool running)
{
    if (app_.closing || unloading_)
        return;
    if (running) {
        tmrBack_->stop();
        scanItemsBefore_ = app_.gDBDoc.itemCount();
    } else {
        tmrBack_->start();
        if (app_.gDBDoc.itemCount() != scanItemsBefore_)
            ShowScanResults();
    }
    EnableScanCommands();
}

void frmMain::ShowScanResults()
{
    RefreshCats();
    // The list of the selected category is filled again when it lists library items
    // (a stick folder or the saves view stays as it is).
    if (bShowingPSP)
        return;
    QTreeWidgetItem* node = trvCat_->selectedNode();
    if (!node)
        return;
    switch (CategoryClickFor(CategoryTree::keyOf(node).toStdString()).kind) {
    case CategoryClick::Items:
    case CategoryClick::Values:
    case CategoryClick::Tiles:
    case CategoryClick::Filter:
        trvCat_NodeClick(node);
        break;
    default:
        break;
    }
}

} // namespace korvi
