#include "controls/browse_folder.h"

#include "controls/picker_disk.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace korvi {

namespace {

BrowseFolderHook& Hook()
{
    static BrowseFolderHook hook;
    return hook;
}

} // namespace

QString NormalizeFolderPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return {};
    // cleanPath drops a trailing separator and doubled ones, and keeps "/" for the root.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(path)));
}

void BrowseCallbackProc(QFileDialog& dlg, const QString& startPath)
{
    if (PickerFolderAnswers(startPath)) {
        // The picker opens on the start folder: choosing at once returns it.
        dlg.setDirectory(QFileInfo(startPath).absoluteFilePath());
    }
}

std::unique_ptr<QFileDialog> CreateBrowseFolderDialog(const BrowseFolderRequest& request)
{
    // Made in a folder that answers: Qt's dialog would otherwise look at the folder it
    // last showed, which may lie on a disk that stopped answering.
    auto dlg = std::make_unique<QFileDialog>(request.owner, QString(),
                                             PickerStartFolder(request.startPath));
    dlg->setWindowTitle(request.title);
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::Directory);
    // Only file-system folders can be chosen; files are listed only when asked for.
    dlg->setOption(QFileDialog::ShowDirsOnly, !request.includeFiles);
    dlg->setOption(QFileDialog::DontResolveSymlinks, true);
    if (!request.startPath.isEmpty())
        BrowseCallbackProc(*dlg, request.startPath);
    return dlg;
}

QString BrowseFolder(const BrowseFolderRequest& request)
{
    if (Hook())
        return NormalizeFolderPath(Hook()(request));

    auto dlg = CreateBrowseFolderDialog(request);
    if (dlg->exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dlg->selectedFiles();
    if (chosen.isEmpty())
        return {};
    return NormalizeFolderPath(QFileInfo(chosen.front()).absoluteFilePath());
}

QString BrowseFolder(QWidget* owner, const QString& startPath, const QString& title,
                     bool includeFiles, bool newStyle)
{
    return BrowseFolder(BrowseFolderRequest{owner, startPath, title, includeFiles, newStyle});
}

BrowseFolderHook SetBrowseFolderHook(BrowseFolderHook hook)
{
    BrowseFolderHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

} // namespace korvi
