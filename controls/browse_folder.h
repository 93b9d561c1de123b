#pragma once
// BrowseForFolder: the folder picker. A window asks for one folder and gets
// its full path back, or "" when the user cancels. The path has no trailing separator
// except at a root ("/").
//
// Tests (and GUI tests of the windows that call it) script the picker with
// ScopedBrowseFolderAnswers instead of a modal dialog.

#include "controls/scripted_answers.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QWidget;

namespace korvi {

struct BrowseFolderRequest {
    QWidget* owner = nullptr;
    QString startPath;         // empty: no folder preselected
    QString title;             // the picker's title line
    bool includeFiles = false; // files are listed in the tree as well
    bool newStyle = false;     // the newer Windows picker look: no difference in Qt
};

// BrowseForFolder.BrowseFolder(hWndOwner, StartPath, Title, IncludeFiles, NewStyle).
// Modal; returns when the picker closes.
QString BrowseFolder(QWidget* owner, const QString& startPath, const QString& title,
                     bool includeFiles = false, bool newStyle = false);
QString BrowseFolder(const BrowseFolderRequest& request);

// The path as BrowseFolder returns it: cleaned, native separators, no trailing separator
// except at a root; "" stays "".
QString NormalizeFolderPath(const QString& path);

// The picker that BrowseFolder runs (not yet shown), for tests that look at it.
std::unique_ptr<QFileDialog> CreateBrowseFolderDialog(const BrowseFolderRequest& request);

// What the picker does as it opens when given a start folder: it shows that folder, so
// that choosing at once returns it. A start path that is no folder changes nothing.
// (The start folder travels in the request: no module-wide copy of it is kept.)
void BrowseCallbackProc(QFileDialog& dlg, const QString& startPath);

// Test hook: while set, BrowseFolder asks it instead of opening the picker; its answer
// ("" for cancel) goes through NormalizeFolderPath. An empty function restores the
// picker. Returns the hook that was set before.
using BrowseFolderHook = std::function<QString(const BrowseFolderRequest&)>;
BrowseFolderHook SetBrowseFolderHook(BrowseFolderHook hook);

// Scripted answers for the picker, in order; every request is recorded. When the
// answers run out the picker answers "" (cancel). Restores the previous hook when it
// goes out of scope.
class ScopedBrowseFolderAnswers : public ScopedAnswers<BrowseFolderRequest, QString> {
public:
    explicit ScopedBrowseFolderAnswers(std::vector<QString> answers = {})
        : ScopedAnswers(&SetBrowseFolderHook, std::move(answers))
    {}
};

} // namespace korvi
