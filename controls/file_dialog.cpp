#include "controls/file_dialog.h"

#include "controls/picker_disk.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

namespace korvi {

namespace {

OpenFileHook& Hook()
{
    static OpenFileHook hook;
    return hook;
}

// The folder of the last file chosen in a dialog. The Windows common dialog makes it the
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
    // The Windows common dialog turns every "|" and ":" into a NUL: both split.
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

namespace {

// Qt's dialog checks the picked files on the window's thread when they are accepted: with
// the picker's looks off that thread, the check runs as a job while the dialog stays
// open, and its answer is what Qt's own check would have said.
class OpenFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const FileMode mode = fileMode();
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Not Qt's own widgets (a desktop's dialog checks for itself), or "..", which goes
        // up a folder as Qt's dialog does.
        if ((mode != ExistingFile && mode != ExistingFiles) || !name || !PickerJobsSet() ||
            name->text() == QLatin1String("..")) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        if (files.isEmpty() || checking_)
            return;
        checking_ = CheckPickedFiles(this, files, [this, name](const PickedFilesCheck& check) {
            checking_ = false;
            if (!isVisible())
                return; // cancelled meanwhile
            if (!check.missing.isEmpty()) {
                QMessageBox::warning(this, windowTitle(),
                                     QFileDialog::tr("%1\nFile not found.\nPlease verify the "
                                                     "correct file name was given.")
                                         .arg(QFileInfo(check.missing).fileName()));
            } else if (!check.folder.isEmpty()) {
                setDirectory(check.folder);
                name->clear();
            } else {
                QDialog::accept();
            }
        });
        if (!checking_)
            QFileDialog::accept();
    }

private:
    bool checking_ = false;
};

} // namespace

std::unique_ptr<QFileDialog> CreateOpenFileDialog(const OpenFileRequest& request)
{
    // Made in a folder that answers: Qt's dialog would otherwise look at the folder it
    // last showed, which may lie on a disk that stopped answering.
    const QString start =
        PickerStartFolder(request.initDir.isEmpty() ? LastChosenFolder() : request.initDir);
    auto dlg = std::make_unique<OpenFileDialog>(request.owner, QString(), start);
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
    dlg->setDirectory(start);
    return dlg;
}

namespace {

// The 1-based index of the dialog's chosen name filter; 0 when it is none of its list.
// With the details hidden the dialog may report the description alone.
int ChosenFilterIndex(const QFileDialog& dlg)
{
    const QStringList filters = dlg.nameFilters();
    const QString chosen = dlg.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (filters[i] == chosen)
            return static_cast<int>(i) + 1;
    }
    for (qsizetype i = 0; i < filters.size(); ++i) {
        if (!chosen.isEmpty() && filters[i].startsWith(chosen) &&
            filters[i].mid(chosen.size()).trimmed().startsWith(QLatin1Char('(')))
            return static_cast<int>(i) + 1;
    }
    return 0;
}

struct OpenFileOutcome {
    QStringList paths; // empty: cancelled
    int filterIndex = 0;
};

OpenFileOutcome RunOpenFileDialog(const OpenFileRequest& request)
{
    OpenFileOutcome outcome;
    outcome.filterIndex = request.filterIndex;
    QStringList chosen;
    if (Hook()) {
        chosen = Hook()(request);
    } else {
        auto dlg = CreateOpenFileDialog(request);
        if (dlg->exec() != QDialog::Accepted)
            return {};
        chosen = dlg->selectedFiles();
        outcome.filterIndex = ChosenFilterIndex(*dlg);
        if (!chosen.isEmpty())
            LastChosenFolder() = QFileInfo(chosen.front()).absolutePath();
    }
    for (const QString& path : chosen) {
        if (path.trimmed().isEmpty())
            continue;
        outcome.paths << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    }
    if (!request.multiSelect && outcome.paths.size() > 1)
        outcome.paths = QStringList{outcome.paths.front()};
    return outcome;
}

} // namespace

QStringList VBGetOpenFileName(const OpenFileRequest& request)
{
    return RunOpenFileDialog(request).paths;
}

OpenFileHook SetOpenFileHook(OpenFileHook hook)
{
    OpenFileHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

std::unique_ptr<QFileDialog> CreateSaveFileDialog(const SaveFileRequest& request)
{
    auto dlg = std::make_unique<QFileDialog>(request.owner);
    dlg->setWindowTitle(request.title);
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setFileMode(QFileDialog::AnyFile);
    dlg->setOption(QFileDialog::HideNameFilterDetails, true);
    dlg->setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    const QStringList filters = QtNameFilters(request.filter);
    if (!filters.isEmpty()) {
        dlg->setNameFilters(filters);
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                              ? request.filterIndex - 1
                              : 0;
        dlg->selectNameFilter(filters[index]);
    }
    if (!request.defaultExt.isEmpty())
        dlg->setDefaultSuffix(request.defaultExt);
    if (!request.initDir.isEmpty() && QFileInfo(request.initDir).isDir())
        dlg->setDirectory(request.initDir);
    if (!request.filename.isEmpty())
        dlg->selectFile(request.filename);
    return dlg;
}

namespace {

// The n-th (1-based) item of a filter text as the platform hands it back: its description
// and its pattern text joined by one NUL. "|" and ":" both separate.
QString FilterItemText(const QString& filter, int index)
{
    QString text = filter;
    text.replace(QLatin1Char(':'), QLatin1Char('|'));
    const QStringList tokens = text.split(QLatin1Char('|'));
    const qsizetype at = 2 * (static_cast<qsizetype>(index) - 1);
    if (index < 1 || at + 1 >= tokens.size())
        return {};
    return tokens[at] + QChar(0) + tokens[at + 1];
}

} // namespace

void CDLG::clearResult()
{
    apiReturn_ = 0;
    extendedError_ = 0;
}

QVariant CDLG::DialogHook(std::intptr_t, std::uint32_t, std::intptr_t, std::intptr_t)
{
    return {};
}

bool CDLG::VBGetOpenFileName(OpenFileArgs& a)
{
    using namespace cdlg;
    clearResult();
    // OFN_EXPLORER, OFN_LONGNAMES and OFN_HIDEREADONLY choose looks of the platform's own
    // dialog; they are kept in Flags and change nothing here.
    std::uint32_t flags = (a.Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) | OFN_EXPLORER;
    if (a.MultiSelect)
        flags |= OFN_ALLOWMULTISELECT;
    if (a.ReadOnly)
        flags |= OFN_READONLY;
    if (a.HideReadOnly)
        flags |= OFN_HIDEREADONLY;
    if (a.FileMustExist)
        flags |= OFN_FILEMUSTEXIST;

    OpenFileRequest request;
    request.owner = a.Owner;
    request.filter = a.Filter;
    request.filterIndex = a.FilterIndex;
    request.title = a.DlgTitle;
    request.initDir = a.InitDir;
    request.multiSelect = a.MultiSelect;
    request.fileMustExist = a.FileMustExist;
    const OpenFileOutcome outcome = RunOpenFileDialog(request);

    // Several files: the folder, then each name, joined by "|"; one file: its path.
    QString text;
    if (outcome.paths.size() > 1) {
        const QString folder =
            QDir::toNativeSeparators(QFileInfo(outcome.paths.front()).absolutePath());
        QStringList parts{folder};
        for (const QString& path : outcome.paths) {
            const QFileInfo info(path);
            parts << (QDir::toNativeSeparators(info.absolutePath()) == folder ? info.fileName()
                                                                              : path);
        }
        text = parts.join(QLatin1Char('|'));
    } else if (!outcome.paths.isEmpty()) {
        text = outcome.paths.front();
    }
    const bool fits = text.size() < kFileBufferChars - 1;
    if (outcome.paths.isEmpty() || !fits) {
        extendedError_ = fits ? 0 : FNERR_BUFFERTOOSMALL;
        a.Filename.clear();
        a.FileTitle.clear();
        a.Filter.clear();
        a.Flags = 0;
        a.FilterIndex = -1;
        a.Paths.clear();
        return false;
    }
    apiReturn_ = 1;
    a.Filename = text;
    // The Windows common dialog fills the title of a single choice only.
    a.FileTitle =
        outcome.paths.size() == 1 ? QFileInfo(outcome.paths.front()).fileName() : QString();
    a.Flags = flags;
    a.FilterIndex = outcome.filterIndex;
    a.Filter = FilterItemText(request.filter, outcome.filterIndex);
    if (flags & OFN_READONLY)
        a.ReadOnly = true;
    a.Paths = outcome.paths;
    return true;
}

bool CDLG::VBGetSaveFileName(SaveFileArgs& a)
{
    using namespace cdlg;
    clearResult();
    std::uint32_t flags = (a.Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE)) | OFN_HIDEREADONLY;
    if (a.OverWritePrompt)
        flags |= OFN_OVERWRITEPROMPT;
    SaveFileRequest request;
    request.owner = a.Owner;
    request.filename = a.Filename;
    request.filter = a.Filter;
    request.filterIndex = a.FilterIndex;
    request.title = a.DlgTitle;
    request.initDir = a.InitDir;
    request.defaultExt = a.DefaultExt;
    request.overwritePrompt = a.OverWritePrompt;
    auto dlg = CreateSaveFileDialog(request);
    const bool accepted = dlg->exec() == QDialog::Accepted && !dlg->selectedFiles().isEmpty();
    if (!accepted) {
        a.Filename.clear();
        a.FileTitle.clear();
        a.Filter.clear();
        a.Flags = 0;
        a.FilterIndex = 0;
        return false;
    }
    apiReturn_ = 1;
    const QString path =
        QDir::toNativeSeparators(QFileInfo(dlg->selectedFiles().front()).absoluteFilePath());
    a.Filename = path;
    a.FileTitle = QFileInfo(path).fileName();
    a.Flags = flags;
    const int index = ChosenFilterIndex(*dlg);
    a.FilterIndex = index > 0 ? index : a.FilterIndex;
    a.Filter = FilterItemText(a.Filter, a.FilterIndex);
    return true;
}

QString CDLG::VBGetFileTitle(const QString& sFIle)
{
    if (sFIle.isEmpty() || sFIle.endsWith(QLatin1Char('/')) || sFIle.endsWith(QLatin1Char('\\')))
        return {};
    QString name = sFIle;
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

} // namespace korvi
