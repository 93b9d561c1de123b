#pragma once
// The open-file dialog of the common-dialog class, for the one wrapper the
// program calls: VBGetOpenFileName. The rest of the class (save, file title, colour,
// font, print, page set-up, DialogHook) is never called by the program and is not built.
//
// The filter text keeps the program's own form: "desc|*.a;*.b;|desc|*.c;" — descriptions and
// pattern lists alternate, separated by "|" (and, as the platform does, by ":").
// Patterns match file names regardless of letter case: "*.pbp" finds EBOOT.PBP.
//
// Instead of the platform's "folder|name|name" text, the result is the list of the
// chosen files' full paths, in the dialog's order; an empty list means cancelled.
//
// Tests (and GUI tests of the windows that call it) script the dialog with
// ScopedOpenFileAnswers instead of a modal dialog.

#include "controls/scripted_answers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QWidget;

namespace korvi {

struct OpenFileRequest {
    QWidget* owner = nullptr;
    QString filter;      // "desc|patterns|desc|patterns"
    int filterIndex = 1; // 1-based item shown first
    QString title;       // DlgTitle
    QString initDir;     // empty: the dialog's own choice
    bool multiSelect = false;
    bool fileMustExist = true;
};

// One item of a filter: its description and its patterns ("*.pbp", ...).
struct FileFilterItem {
    QString description;
    QStringList patterns;
    friend bool operator==(const FileFilterItem&, const FileFilterItem&) = default;
};

// Splits the filter text at every "|" and ":" into description / pattern-list pairs; an
// empty description or pattern text ends the list, as the platform's double NUL does, and
// a description without its pattern text is dropped. A pattern list splits at ";" with
// blanks trimmed and empty entries dropped.
std::vector<FileFilterItem> ParseDialogFilter(const QString& filter);

// "*.pbp" -> "*.[pP][bB][pP]": the pattern matched regardless of letter case by any
// glob matcher (Qt's own dialog, a desktop's native dialog).
QString CaseBlindPattern(const QString& pattern);

// The Qt name filter of one item: the description, then the case-blind patterns in
// parentheses ("EBOOT Files (*.pbp) (*.[pP][bB][pP])"). The dialog shows the description
// alone (QFileDialog::HideNameFilterDetails).
QString QtNameFilter(const FileFilterItem& item);
QStringList QtNameFilters(const QString& filter);

// Whether a file name (no folder) matches one of the item's patterns, letter case aside.
bool FilterMatches(const FileFilterItem& item, const QString& fileName);

// The filters the main window and the thumbnail window build.
// Extensions are given without the dot. Every pattern list ends with ";".
QString BuildAddFilesFilter(const QStringList& photoExts, const QStringList& musicExts,
                            const QStringList& videoExts);
QString BuildThumbnailFilter(const QStringList& photoExts);
inline constexpr const char* kDemoFilter = "EBOOT Files (*.pbp)|*.pbp";
inline constexpr const char* kArchiveFilter = "Archive Files (*.zip *.rar)|*.zip;*.rar";

// The dialog VBGetOpenFileName runs (not yet shown), for tests that look at it. Without
// a start folder it opens in the folder of the file last chosen in a dialog, when there is
// one.
std::unique_ptr<QFileDialog> CreateOpenFileDialog(const OpenFileRequest& request);

// VBGetOpenFileName: modal; returns the full paths of the chosen files (one for a
// single choice), or an empty list when the user cancels.
QStringList VBGetOpenFileName(const OpenFileRequest& request);

// Test hook: while set, VBGetOpenFileName asks it instead of opening the dialog. An empty
// function restores the dialog. Returns the hook that was set before.
using OpenFileHook = std::function<QStringList(const OpenFileRequest&)>;
OpenFileHook SetOpenFileHook(OpenFileHook hook);

// Scripted answers for the open-file dialog, in order; every request is recorded. When
// the answers run out the dialog answers with an empty list (cancel). Restores the
// previous hook when it goes out of scope.
class ScopedOpenFileAnswers : public ScopedAnswers<OpenFileRequest, QStringList> {
public:
    explicit ScopedOpenFileAnswers(std::vector<QStringList> answers = {})
        : ScopedAnswers(&SetOpenFileHook, std::move(answers))
    {}
};

} // namespace korvi
