#include "ui/host/job_poster.h"

#include "core/library/jobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace korvi {

namespace {

// Lives on the window's thread as a child of the application object; a queued call of
// its slot drains the mailboxes of the runners it serves. The call names the slot and
// carries nothing, so no object made on a worker is read here: what a worker hands
// over travels only through the runner's own mutex.
class MailWaker final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Each window that needs the jobs asks again for the same runner: one entry per
    // runner, the newest drainer in it (a runner made where an ended one was replaces it).
    void serve(const JobRunner* runner, std::function<bool()> drain)
    {
        auto shared = std::make_shared<std::function<bool()>>(std::move(drain));
        for (auto& [served, d] : drainers_) {
            if (served == runner) {
                d = std::move(shared);
                return;
            }
        }
        drainers_.emplace_back(runner, std::move(shared));
    }

public slots:
    void drain()
    {
        // A copy: a drained function may make another main window (and so serve()).
        const auto drainers = drainers_;
        std::vector<const std::function<bool()>*> gone;
        for (const auto& [runner, d] : drainers) {
            if (!(*d)())
                gone.push_back(d.get());
        }
        // Forget the runners that have ended; an entry served anew meanwhile stays.
        if (!gone.empty())
            std::erase_if(drainers_, [&gone](const auto& e) {
                return std::find(gone.begin(), gone.end(), e.second.get()) != gone.end();
            });
    }

private:
    std::vector<std::pair<const JobRunner*, std::shared_ptr<std::function<bool()>>>> drainers_;
};

} // namespace

void PostJobsToEventLoop(JobRunner& runner)
{
    QCoreApplication* qapp = QCoreApplication::instance();
    if (!qapp)
        return;
    static const QString kName = QStringLiteral("korvi-job-waker");
    auto* waker = qapp->findChild<MailWaker*>(kName, Qt::FindDirectChildrenOnly);
    if (!waker) {
        waker = new MailWaker(qapp);
        waker->setObjectName(kName);
    }
    waker->serve(&runner, runner.drainer());
    // The application object outlives every runner's workers' posts: a runner posts
    // nothing once it has shut down, and it shuts down before the application ends.
    runner.setWaker([waker] { QMetaObject::invokeMethod(waker, "drain", Qt::QueuedConnection); });
}

} // namespace korvi

#include "job_poster.moc"
