// The main window's archive command: zip and RAR archives added to the library.
//
// Each archive is one job (extraction on a worker, adding on the window's thread); the
// chosen archives are imported one after another. Meanwhile the commands that would
// start a scan or another adding are off.

#include "ui/main_window/frm_main.h"

#include "controls/file_dialog.h"
#include "core/archive/archive_import.h"
#include "core/library/app_state.h"

#include <QPointer>

namespace korvi {

void frmMain::mnuAddZipFile_Click()
{
    if (ScanRunning())
        return;
    OpenFileRequest req;
    req.owner = this;
    req.filter = QString::fromLatin1(kArchiveFilter);
    req.filterIndex = 1;
    req.title = QStringLiteral("Select file(s) to add");
    req.multiSelect = true;
    req.fileMustExist = true;
    const QStringList chosen = VBGetOpenFileName(req);
    if (chosen.isEmpty())
        return;
    pendingArchives_ = chosen;
    importing_ = true;
    EnableScanCommands();
    ImportNextArchive();
}

void frmMain::ImportNextArchive()
{
    while (!pendingArchives_.isEmpty()) {
        const QString file = pendingArchives_.takeFirst();
        // The last three letters decide; anything else chosen is passed over.
        const QString kind = file.trimmed().right(3).toLower();
        ArchiveKind k;
        if (kind == QLatin1String("zip"))
            k = ArchiveKind::Zip;
        else if (kind == QLatin1String("rar"))
            k = ArchiveKind::Rar;
        else
            continue;
        QPointer<frmMain> self(this);
        const JobId id =
            StartArchiveImport(app_, file.toStdString(), k, app_.options.gGroupZip, [self](bool) {
                if (!self)
                    return;
                // Cancel ends the archives still to come too.
                if (self->app_.ui().addProgress().cancelled())
                    self->pendingArchives_.clear();
                self->ShowScanResults();
                self->ImportNextArchive();
            });
        if (id)
            return;
        pendingArchives_.clear(); // the program is closing
    }
    importing_ = false;
    EnableScanCommands();
}

} // namespace korvi
