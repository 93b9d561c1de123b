#include "core/device_poll.h"

#include <system_error>
#include <thread>

namespace korvi {

DevicePoller::DevicePoller() : shared_(std::make_shared<Shared>()) {}

DevicePoller::~DevicePoller()
{
    std::lock_guard lock(shared_->mutex);
    shared_->alive = false;
}

bool DevicePoller::busy() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

bool DevicePoller::start(std::shared_ptr<platform::VolumeSource> source,
                         std::shared_ptr<platform::VolumeProber> prober, DevicePollStart from,
                         Done done)
{
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->running)
            return false;
        shared_->running = true;
    }
    try {
        std::thread([shared = shared_, source = std::move(source), prober = std::move(prober),
                     from = std::move(from), done = std::move(done)] {
            DevicePollResult r;
            try {
                r = ProbeDevice(source, *prober, from);
            } catch (const std::exception& e) { // nothing is decided; the log says why
                r = DevicePollResult{};
                r.start = from;
                r.notes.push_back(std::string("The device poll failed: ") + e.what());
            }
            // Under the lock, so that the owner cannot go away while `done` runs.
            std::lock_guard lock(shared->mutex);
            shared->running = false;
            if (shared->alive)
                done(std::move(r));
        }).detach();
    } catch (const std::system_error&) { // no thread could be made: the next tick tries again
        std::lock_guard lock(shared_->mutex);
        shared_->running = false;
        return false;
    }
    return true;
}

} // namespace korvi
