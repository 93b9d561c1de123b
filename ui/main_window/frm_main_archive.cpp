// The main window's archive command: zip and RAR archives added to the library.

#include "ui/main_window/frm_main.h"

#include "controls/file_dialog.h"
#include "core/app_state.h"
#include "core/archive_import.h"

namespace korvi {

void frmMain::mnuAddZipFile_Click()
{
    // An import gives the event loop turns: the menu can be chosen again meanwhile.
    if (importing_)
        return;
    OpenFileRequest req;
    req.owner = this;
    req.filter = QString::fromLatin1(kArchiveFilter);
    req.filterIndex = 1;
    req.title = QStringLiteral("Select file(s) to add");
    req.multiSelect = true;
    req.fileMustExist = true;
    const QStringList chosen = VBGetOpenFileName(req);

    importing_ = true;
    for (const QString& file : chosen) {
        if (app_.closing)
            break; // the window was closed during the last import
        // The last three letters decide; anything else chosen is passed over.
        const QString kind = file.trimmed().right(3).toLower();
        if (kind == QLatin1String("zip"))
            AddZipFile(app_, file.toStdString(), app_.options.gGroupZip);
        else if (kind == QLatin1String("rar"))
            AddRarFile(app_, file.toStdString(), app_.options.gGroupZip);
    }
    importing_ = false;
}

} // namespace korvi
