/*
 * Lets the file pickers ask about the disk off the window's thread. SetPickerJobs stores a runner,
 * a volume prober and their owner in one static record. While all three are present,
 * PickerFolderAnswers runs each folder check as a pooled job and waits for it in a nested event
 * loop, and CheckPickedFiles runs its check as a job whose result comes back through a callback.
 * With any of them missing, folder checks fall back to QFileInfo on the calling thread, and
 * CheckPickedFiles declines.
 */
#include "controls/picker_disk.h"

#include "core/library/jobs.h"
#include "platform/volumes_probe.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <string>

namespace korvi {

namespace {

struct PickerJobs {
    QPointer<QObject> owner;
    JobRunner* jobs = nullptr;
    std::shared_ptr<platform::VolumeProber> prober;
};

PickerJobs& Jobs()
{
    // A function-local static, created on first use; SetPickerJobs replaces it as a whole.
    static PickerJobs jobs;
    return jobs;
}

} // namespace

void SetPickerJobs(QObject* owner, JobRunner* jobs, std::shared_ptr<platform::VolumeProber> prober)
{
    Jobs() = PickerJobs{owner, jobs, std::move(prober)};
}

bool PickerJobsSet()
{
    // The owner is a QPointer, so this turns false once the owner is destroyed, even if
    // SetPickerJobs is never called again.
    return Jobs().owner && Jobs().jobs && Jobs().prober;
}

bool PickerFolderAnswers(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (!PickerJobsSet())
        return QFileInfo(folder).isDir();
    // A copy, so the runner and prober used below stay the same even if the record is replaced
    // while the nested loop runs.
    const PickerJobs looks = Jobs();
    struct Answer {
        bool ended = false;
        bool folder = false;
    };
    // Shared with the job's callbacks, which may run after this function has returned on a
    // timeout; the QPointer keeps a late ended hook from quitting a destroyed loop.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    JobHooks hooks;
    hooks.ended = [answer, waiting] {
        answer->ended = true;
        if (waiting)
            waiting->quit();
    };
    // The job waits for the look at most the prober's limit; while an earlier look at the
    // folder still hangs, the prober refuses a new one at once.
    const JobId id = looks.jobs->submitFor<bool>(
        JobRunner::kPool,
        [prober = looks.prober, path = folder.toStdString()](JobContext&) {
            const auto a = prober->run<bool>("folder:" + path, [path] {
                std::error_code ec;
                return std::filesystem::is_directory(path, ec);
            });
            return a.status == platform::VolumeProber::Status::Done && a.value.value_or(false);
        },
        [answer](bool isFolder) { answer->folder = isFolder; }, std::move(hooks));
    // Zero means the job was not queued.
    if (id == 0)
        return false;
    if (!answer->ended) {
        // Bounded also should the answer never be posted (the program closing meanwhile).
        QTimer::singleShot(looks.prober->limit() + std::chrono::seconds(2), &loop,
                           &QEventLoop::quit);
        // User input is held back while waiting, but timers and painting still run. The answer
        // counts only if the job ended and reported a folder.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return answer->ended && answer->folder;
}

QString PickerStartFolder(const QString& wanted)
{
    for (const QString& folder : {wanted, QDir::currentPath(), QDir::homePath()}) {
        if (PickerFolderAnswers(folder))
            return folder;
    }
    return QDir::rootPath();
}

bool CheckPickedFiles(QObject* receiver, const QStringList& files,
                      std::function<void(const PickedFilesCheck&)> done)
{
    if (!PickerJobsSet())
        return false;
    std::vector<std::string> paths;
    for (const QString& f : files)
        paths.push_back(f.toStdString());
    QPointer<QObject> self(receiver);
    JobHooks hooks;
    hooks.wanted = [self] { return !self.isNull(); };
    return Jobs().jobs->submitFor<PickedFilesCheck>(
               JobRunner::kPool,
               [paths = std::move(paths)](JobContext& ctx) {
                   PickedFilesCheck check;
                   for (const std::string& path : paths) {
                       if (ctx.cancelled())
                           break;
                       std::error_code ec;
                       // A path whose status cannot be read gives a status that does not exist, so
                       // it is reported as missing.
                       const std::filesystem::file_status s = std::filesystem::status(path, ec);
                       if (!std::filesystem::exists(s)) {
                           check.missing = QString::fromStdString(path);
                           return check;
                       }
                       if (std::filesystem::is_directory(s)) {
                           check.folder = QString::fromStdString(path);
                           return check;
                       }
                   }
                   return check;
               },
               [done = std::move(done)](PickedFilesCheck check) { done(check); },
               std::move(hooks)) != 0;
}

} // namespace korvi
