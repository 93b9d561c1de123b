/*
 * Reads each signal's current action and switches it to the default only where a handler is
 * installed, so ignored or default signals stay untouched. changed_ records which ones were
 * switched, and the destructor restores only those from previous_.
 */
#include "platform/end_on_signals.h"

namespace korvi::platform {

EndOnSignals::EndOnSignals()
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0)
            continue;
        // An SA_SIGINFO handler counts as installed whatever sa_handler shares its storage with.
        const bool caught =
            (previous_[i].sa_flags & SA_SIGINFO) != 0 ||
            (previous_[i].sa_handler != SIG_DFL && previous_[i].sa_handler != SIG_IGN);
        changed_[i] = caught && ::sigaction(kSignals[i], &fallback, nullptr) == 0;
    }
}

EndOnSignals::~EndOnSignals()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (changed_[i])
            ::sigaction(kSignals[i], &previous_[i], nullptr);
}

} // namespace korvi::platform
