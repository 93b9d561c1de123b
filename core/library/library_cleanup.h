#pragma once
// The start's clean-up of the library's folders (what an interrupted archive import or
// save copy left there) runs as a job, since the library may lie on a disk that stops
// answering: the window shows at once. Jobs that work in those folders wait for it
// first, so that it never takes their new work for leftovers, nor they a save it has set
// aside for a moment for a missing one.

#include <functional>
#include <future>

namespace korvi {

// Waits, on a worker, until `cleaned` is ready (at once when it is empty: no clean-up
// runs) or `cancelled` says so. False when cancelled first.
bool AwaitLibraryCleanUp(const std::shared_future<void>& cleaned,
                         const std::function<bool()>& cancelled);

} // namespace korvi
