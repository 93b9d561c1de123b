#pragma once
// Stopping work part-way as a kill or a pulled stick would: the work runs in a child
// process that ends at once, without cleaning anything up, at the n-th step passing
// platform::FaultPoint. The parent then looks at what was left.

#include "platform/work_names.h"

#include <cstdlib>
#include <functional>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace korvi::test {

inline int gInterruptAt = 0;
inline int gSteps = 0;
constexpr int kInterruptedExit = 77;

inline platform::FaultHook gAlso = nullptr;

// Runs `work` in a child stopped at its `stopAt`-th step (from 1). True when the child
// was stopped there; false when the work finished in fewer steps (or the child failed
// otherwise), so a loop over `stopAt` knows when every step has been tried. `also`
// (may be null) is called at every step before it, e.g. to make a check fail.
inline bool RunInterrupted(int stopAt, const std::function<void()>& work,
                           platform::FaultHook also = nullptr)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        gInterruptAt = stopAt;
        gSteps = 0;
        gAlso = also;
        platform::SetFaultHook([](std::string_view step, const std::filesystem::path& path) {
            if (++gSteps == gInterruptAt)
                ::_exit(kInterruptedExit);
            if (gAlso)
                gAlso(step, path);
        });
        work();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kInterruptedExit;
}

} // namespace korvi::test
