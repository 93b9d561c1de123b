/*
 * Runs each look on the launcher's worker and waits for it at most limit_. The bookkeeping lives
 * in a Shared block that the prober, the job and its Unrun guard all hold, so a late job can still
 * update it after the prober is gone. A job clears its volume's running mark when it ends, or when
 * the launcher drops it. The overdue set remembers volumes whose last look ran over.
 */
#include "platform/volumes_probe.h"

namespace korvi::platform {

VolumeProber::VolumeProber(std::chrono::milliseconds limit, Launcher launch)
    : limit_(limit), shared_(std::make_shared<Shared>())
{
    shared_->launch = std::move(launch);
}

void VolumeProber::setLauncher(Launcher launch)
{
    std::lock_guard lock(shared_->mutex);
    shared_->launch = std::move(launch);
}

bool VolumeProber::hasLauncher() const
{
    std::lock_guard lock(shared_->mutex);
    return static_cast<bool>(shared_->launch);
}

std::size_t VolumeProber::running() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->running.size();
}

VolumeProber::Status VolumeProber::runLook(const std::string& mountPoint,
                                           std::function<void()> look, std::string& error,
                                           bool& overdueBefore)
{
    Launcher launch;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->launch) {
            error = "no way to run the look";
            return Status::Failed;
        }
        // A second look at a volume whose earlier one still runs, late or not, is refused here.
        // The entry leaves the set only through the job, the guard or a failed start.
        if (!shared_->running.insert(mountPoint).second)
            return Status::Busy;
        // Copied so that the launcher is called outside the lock.
        launch = shared_->launch;
    }
    // What the look reports back; it outlives this call when the look runs over.
    struct Outcome {
        bool finished = false;
        std::string error; // empty: no failure
    };
    auto outcome = std::make_shared<Outcome>();
    // Ends the look as failed when the launcher drops it without running it (the program
    // is closing), so that the volume is not taken as busy for ever.
    struct Unrun {
        Unrun(std::shared_ptr<Shared> s, std::shared_ptr<Outcome> o, std::string m)
            : shared(std::move(s)), outcome(std::move(o)), mountPoint(std::move(m))
        {}
        Unrun(const Unrun&) = delete;
        Unrun& operator=(const Unrun&) = delete;
        std::shared_ptr<Shared> shared;
        std::shared_ptr<Outcome> outcome;
        std::string mountPoint;
        ~Unrun()
        {
            std::lock_guard lock(shared->mutex);
            if (outcome->finished)
                return;
            shared->running.erase(mountPoint);
            outcome->finished = true;
            outcome->error = "the look was not run";
            shared->finished.notify_all();
        }
    };
    // Once the local copy is dropped below, the job's closure is the only owner. The destructor
    // then runs when the launcher destroys the job, and does nothing if the job already finished.
    auto unrun = std::make_shared<Unrun>(shared_, outcome, mountPoint);
    const bool started =
        launch(mountPoint, [shared = shared_, outcome, mountPoint, unrun, look = std::move(look)] {
            std::string failure;
            try {
                look();
            } catch (const std::exception& e) {
                failure = e.what();
                if (failure.empty())
                    failure = "unknown error";
            }
            std::lock_guard lock(shared->mutex);
            shared->running.erase(mountPoint);
            outcome->finished = true;
            outcome->error = std::move(failure);
            shared->finished.notify_all();
        });
    // Kept alive here, the guard would last until this call returns, so a job the launcher
    // discarded would leave the wait below running to its limit.
    unrun.reset();
    if (!started) {
        std::lock_guard lock(shared_->mutex);
        if (!outcome->finished) {
            shared_->running.erase(mountPoint);
            outcome->finished = true;
        }
        error = "the look could not be started";
        return Status::Failed;
    }

    std::unique_lock lock(shared_->mutex);
    if (!shared_->finished.wait_for(lock, limit_, [&] { return outcome->finished; })) {
        // insert fails when the volume was already overdue: the first timeout gives false, and a
        // second one with no answer in time between them gives true.
        overdueBefore = !shared_->overdue.insert(mountPoint).second;
        return Status::TimedOut;
    }
    // The volume answered in time (with a failure, perhaps): it is no longer late.
    shared_->overdue.erase(mountPoint);
    if (!outcome->error.empty()) {
        error = outcome->error;
        return Status::Failed;
    }
    return Status::Done;
}

} // namespace korvi::platform
