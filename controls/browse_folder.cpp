#include "controls/browse_folder.h"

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
    const QFileInfo start(startPath);
    if (start.isDir()) {
        // The picker opens on the start folder: choosing at once returns it.
        dlg.setDirectory(start.absoluteFilePath());
    }
}

std::unique_ptr<QFileDialog> CreateBrowseFolderDialog(const BrowseFolderRequest& request)
{
    auto dlg = std::make_unique<QFileDialog>(request.owner);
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
