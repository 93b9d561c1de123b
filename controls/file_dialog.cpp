#include "controls/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace korvi {

namespace {

OpenFileHook& Hook()
{
    static OpenFileHook hook;
    return hook;
}

// The folder of the last file chosen in a dialog. The platform's dialog makes it the
// current folder, so the next dialog without a start folder opens there again, also when
// the user typed a whole path instead of going to the folder.
QString& LastChosenFolder()
{
    static QString folder;
    return folder;
}

QString PatternList(const QString& prefix, const QStringList& exts)
{
    QString out = prefix;
    for (const QString& ext : exts)
        out += QStringLiteral("*.") + ext + QLatin1Char(';');
    return out;
}

} // namespace

std::vector<FileFilterItem> ParseDialogFilter(const QString& filter)
{
    // The platform turns every "|" and ":" into a NUL: both split.
    QString text = filter;
    text.replace(QLatin1Char(':'), QLatin1Char('|'));
    const QStringList tokens = text.split(QLatin1Char('|'));

    std::vector<FileFilterItem> items;
    for (qsizetype i = 0; i + 1 < tokens.size(); i += 2) {
        if (tokens[i].isEmpty() || tokens[i + 1].isEmpty())
            break; // an empty string ends the list, as a double NUL does
        FileFilterItem item;
        item.description = tokens[i];
        for (const QString& p : tokens[i + 1].split(QLatin1Char(';'))) {
            const QString trimmed = p.trimmed();
            if (!trimmed.isEmpty())
                item.patterns << trimmed;
        }
        items.push_back(std::move(item));
    }
    return items;
}

QString CaseBlindPattern(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() * 4);
    bool inBracket = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('['))
            inBracket = true;
        else if (c == QLatin1Char(']'))
            inBracket = false;
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (inBracket || lower == upper) {
            out += c;
        } else {
            out += QLatin1Char('[');
            out += lower;
            out += upper;
            out += QLatin1Char(']');
        }
    }
    return out;
}

QString QtNameFilter(const FileFilterItem& item)
{
    QStringList patterns;
    for (const QString& p : item.patterns)
        patterns << CaseBlindPattern(p);
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return item.description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

QStringList QtNameFilters(const QString& filter)
{
    QStringList out;
    for (const FileFilterItem& item : ParseDialogFilter(filter))
        out << QtNameFilter(item);
    return out;
}

bool FilterMatches(const FileFilterItem& item, const QString& fileName)
{
    for (const QString& p : item.patterns) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(fileName).hasMatch())
            return true;
    }
    return false;
}

QString BuildAddFilesFilter(const QStringList& photoExts, const QStringList& musicExts,
                            const QStringList& videoExts)
{
    QString all = PatternList(QStringLiteral("All Supported Files|"), photoExts);
    all = PatternList(all, musicExts);
    all = PatternList(all, videoExts);
    return all + PatternList(QStringLiteral("|Photo Files|"), photoExts) +
           PatternList(QStringLiteral("|Music Files|"), musicExts) +
           PatternList(QStringLiteral("|Video Files|"), videoExts);
}

QString BuildThumbnailFilter(const QStringList& photoExts)
{
    return PatternList(QStringLiteral("Supported Picture Files|"), photoExts) +
           QStringLiteral("*.thm;");
}

std::unique_ptr<QFileDialog> CreateOpenFileDialog(const OpenFileRequest& request)
{
    auto dlg = std::make_unique<QFileDialog>(request.owner);
    dlg->setWindowTitle(request.title);
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.multiSelect)
        dlg->setFileMode(QFileDialog::ExistingFiles);
    else
        dlg->setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg->setOption(QFileDialog::HideNameFilterDetails, true);
    dlg->setOption(QFileDialog::ReadOnly, true); // no renaming or deleting in an open dialog
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dlg->setNameFilters(filters);
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                              ? request.filterIndex - 1
                              : 0;
        dlg->selectNameFilter(filters[index]);
    }
    if (!request.initDir.isEmpty() && QFileInfo(request.initDir).isDir())
        dlg->setDirectory(request.initDir);
    else if (request.initDir.isEmpty() && QFileInfo(LastChosenFolder()).isDir())
        dlg->setDirectory(LastChosenFolder());
    return dlg;
}

QStringList VBGetOpenFileName(const OpenFileRequest& request)
{
    QStringList chosen;
    if (Hook()) {
        chosen = Hook()(request);
    } else {
        auto dlg = CreateOpenFileDialog(request);
        if (dlg->exec() != QDialog::Accepted)
            return {};
        chosen = dlg->selectedFiles();
        if (!chosen.isEmpty())
            LastChosenFolder() = QFileInfo(chosen.front()).absolutePath();
    }
    QStringList out;
    for (const QString& path : chosen) {
        if (path.trimmed().isEmpty())
            continue;
        out << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    }
    if (!request.multiSelect && out.size() > 1)
        out = QStringList{out.front()};
    return out;
}

OpenFileHook SetOpenFileHook(OpenFileHook hook)
{
    OpenFileHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

} // namespace korvi
