#include "ui/job_poster.h"

#include "core/jobs.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <utility>

namespace korvi {

void PostJobsToEventLoop(JobRunner& runner)
{
    runner.setPoster([](std::function<void()> fn) {
        // Dropped by Qt when the application object is gone: the program is ending.
        if (QCoreApplication* qapp = QCoreApplication::instance())
            QMetaObject::invokeMethod(qapp, std::move(fn), Qt::QueuedConnection);
    });
}

} // namespace korvi
