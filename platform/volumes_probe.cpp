#include "platform/volumes_probe.h"

#include <system_error>
#include <thread>

namespace korvi::platform {

VolumeProber::VolumeProber(std::chrono::milliseconds limit) : limit_(limit) {}

std::size_t VolumeProber::running() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->running.size();
}

VolumeProber::Status VolumeProber::runLook(const std::string& mountPoint,
                                           std::function<void()> look, std::string& error)
{
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->running.insert(mountPoint).second)
            return Status::Busy;
    }
    // What the thread reports back; it outlives this call when the look runs over.
    struct Outcome {
        bool finished = false;
        std::string error; // empty: no failure
    };
    auto outcome = std::make_shared<Outcome>();
    try {
        std::thread([shared = shared_, outcome, mountPoint, look = std::move(look)] {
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
        }).detach();
    } catch (const std::system_error& e) { // no thread could be made
        std::lock_guard lock(shared_->mutex);
        shared_->running.erase(mountPoint);
        error = e.what();
        return Status::Failed;
    }

    std::unique_lock lock(shared_->mutex);
    if (!shared_->finished.wait_for(lock, limit_, [&] { return outcome->finished; }))
        return Status::TimedOut;
    if (!outcome->error.empty()) {
        error = outcome->error;
        return Status::Failed;
    }
    return Status::Done;
}

} // namespace korvi::platform
