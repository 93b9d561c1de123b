#pragma once
// The device poll off the caller's thread: the main window starts a step every second
// and takes the result into the state when it arrives, so that a volume that hangs
// never holds up the window. One step runs at a time: while a step is still running, a
// further start is refused, so a poll held up by the mount table never piles up
// threads.

#include "core/device.h"

#include <functional>
#include <memory>
#include <mutex>

namespace korvi {

class DevicePoller {
public:
    using Done = std::function<void(DevicePollResult)>;

    DevicePoller();
    // After it returns, `done` is never called any more; a step still running ends by
    // itself.
    ~DevicePoller();
    DevicePoller(const DevicePoller&) = delete;
    DevicePoller& operator=(const DevicePoller&) = delete;

    // Starts ProbeDevice on a thread of its own and calls `done` there with the result;
    // false, and nothing started, while the step started before is still running.
    bool start(std::shared_ptr<platform::VolumeSource> source,
               std::shared_ptr<platform::VolumeProber> prober, DevicePollStart from, Done done);

    // A step is running.
    bool busy() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        bool running = false;
        bool alive = true;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace korvi
