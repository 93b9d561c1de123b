#include "core/library/library_cleanup.h"

#include <chrono>

namespace korvi {

bool AwaitLibraryCleanUp(const std::shared_future<void>& cleaned,
                         const std::function<bool()>& cancelled)
{
    if (!cleaned.valid())
        return true;
    // A cancel has no way to wake the wait: it is looked at now and then.
    while (cleaned.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (cancelled())
            return false;
    }
    return true;
}

} // namespace korvi
