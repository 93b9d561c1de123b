#pragma once
// How the file pickers look at the disk without holding the window's thread. A start
// folder or a picked file may lie on a disk that stops answering (a USB or network disk),
// where every look waits in the kernel for as long as the disk takes. With jobs set (the
// main window sets them for its lifetime), the looks run as jobs: a start folder is asked
// about through the volume prober, whose time limit bounds the wait, and the window's
// thread keeps handling its timers and painting meanwhile; the picked files are checked
// while the picker stays open. Without them (a control used on its own), the pickers
// look on the window's thread as Qt's dialog does.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

namespace korvi {

class JobRunner;
namespace platform {
class VolumeProber;
} // namespace platform

// For as long as `owner` lives (the window that owns the runner); null `jobs` (or
// prober) takes the looks back to the window's thread.
void SetPickerJobs(QObject* owner, JobRunner* jobs, std::shared_ptr<platform::VolumeProber> prober);
bool PickerJobsSet();

// Whether `folder` is a folder that answered within the prober's time limit.
bool PickerFolderAnswers(const QString& folder);

// The folder a picker starts in: `wanted` when it answers, else the current folder or
// the home folder, whichever answers first, else the root. Qt's dialog is made in that
// folder.
QString PickerStartFolder(const QString& wanted);

// What a check of picked files found, as Qt's dialog checks them: the first one that
// does not exist or is a folder (both empty: all are files).
struct PickedFilesCheck {
    QString missing;
    QString folder;
};
// Checks `files` in a job and calls `done` with the result on the window's thread, unless
// `receiver` is gone by then. False when no jobs are set or the job could not be queued.
bool CheckPickedFiles(QObject* receiver, const QStringList& files,
                      std::function<void(const PickedFilesCheck&)> done);

} // namespace korvi
